#ifndef HAL_DEV_NETLNKSOCKIO_H
#define HAL_DEV_NETLNKSOCKIO_H

// The pieces the rtnetlink client's operations share: field access in the
// host's order (netlink is host-ordered), the request header, the socket
// that lives for one operation, and the interface-name limit.

#include <linux/netlink.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "dev/net/NetLnkSock.h"

namespace Hal {
namespace nlio {

inline uint16_t rd16(uint8_t const* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t rd32(uint8_t const* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void wr16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
inline void wr32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// The 16-byte request header; port id 0.
inline void header(uint8_t* buf, uint32_t len, uint16_t type, uint16_t flags, uint32_t seq) {
    wr32(buf, len);
    wr16(buf + 4, type);
    wr16(buf + 6, flags);
    wr32(buf + 8, seq);
    wr32(buf + 12, 0);
}

// Opens and binds the socket; closes it when that fails part way.
void open(NlSock& s);
void close(NlSock& s);

// The socket of one operation, closed on every way out.
struct Session {
    NlSock sock;
    Session() {
        try {
            open(sock);
        } catch (...) {
            close(sock);
            throw;
        }
    }
    ~Session() { close(sock); }
    Session(Session const&) = delete;
    Session& operator=(Session const&) = delete;
};

// The kernel's name fields hold 15 characters and the terminator; a longer
// name would be cut and could name another interface.
inline bool nameFits(std::string const& name) {
    return name.size() < 16;
}
[[noreturn]] inline void nameTooLong() {
    errno = ENAMETOOLONG;
    throw NlNameErr();
}

bool isV4(IpAddr const& a);
// An address as an attribute carries it: 4 bytes for IPv4, else 16.
unsigned int addrLen(IpAddr const& a);
uint8_t const* addrBytes(IpAddr const& a);

}  // namespace nlio
}  // namespace Hal

#endif
