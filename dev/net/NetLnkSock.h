#ifndef HAL_DEV_NETLNKSOCK_H
#define HAL_DEV_NETLNKSOCK_H

#include <linux/netlink.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "core/ErrnoErr.h"
#include "core/ErrnoStrFormatter.h"
#include "core/StaticLockable.h"
#include "dev/net/IpAddr.h"

struct ifreq;

// One rtnetlink socket for the length of one operation.
struct NlSock {
    int fd = -1;
    sockaddr_nl local{};
    socklen_t addrLen = 0;
    uint32_t pid = 0;
    uint32_t seq = 0;  // time(NULL) taken when the socket was opened

    // Binds `fd` and learns the port id the kernel gave it.
    void bind();
};

namespace Hal {

extern char const nlPrefix[];
extern char const nlOpenEStr[];
extern char const nlBindEStr[];
extern char const nlNameEStr[];
extern char const nlSendEStr[];
extern char const nlRecvEStr[];
extern char const nlLenEStr[];
extern char const nlSeqEStr[];
extern char const nlOverrunEStr[];
extern char const nlReplyEStr[];
extern char const nlIpAddrEStr[];
extern char const nlIpAddrRTEStr[];

typedef ErrnoErr<nlPrefix, nlOpenEStr, DevErr, ErrnoStrFormatter> NlOpenErr;
typedef ErrnoErr<nlPrefix, nlBindEStr, DevErr, ErrnoStrFormatter> NlBindErr;
typedef ErrnoErr<nlPrefix, nlNameEStr, DevErr, ErrnoStrFormatter> NlNameErr;
typedef ErrnoErr<nlPrefix, nlSendEStr, DevErr, ErrnoStrFormatter> NlSendErr;
typedef ErrnoErr<nlPrefix, nlRecvEStr, DevErr, ErrnoStrFormatter> NlRecvErr;
typedef ErrnoErr<nlPrefix, nlLenEStr, DevErr, ErrnoStrFormatter> NlLenErr;
typedef ErrnoErr<nlPrefix, nlSeqEStr, DevErr, ErrnoStrFormatter> NlSeqErr;
typedef ErrnoErr<nlPrefix, nlOverrunEStr, DevErr, ErrnoStrFormatter> NlOverrunErr;
typedef BasicErr<nlPrefix, nlReplyEStr, DevErr, ErrFormatter> NlReplyErr;
typedef BasicErr<nlPrefix, nlIpAddrEStr, DevErr, ErrFormatter> NlIpAddrErr;
typedef BasicErr<nlPrefix, nlIpAddrRTEStr, DevErr, ErrFormatter> NlIpAddrRTErr;

// The library's rtnetlink client: the kernel's links, addresses, routes and
// source rules. One per process (instance()); every operation opens its own
// socket and closes it before it returns. Only the MAC lookups and the rename
// take the class lock; callers serialise the rest, which share the buffer,
// the address cache and the sequence counters.
class NetLnkSock : public StaticLockable<NetLnkSock> {
public:
    enum NETLINK_ACT { NETLINK_ADD = 0, NETLINK_DEL = 2 };

    // One address as the kernel reported it.
    struct MgmtIp {
        uint8_t family = 0;
        uint8_t prefixlen = 0;
        uint8_t flags = 0;  // bit 0: secondary
        uint8_t scope = 0;
        uint32_t index = 0;
        IpAddr addr;
        IpAddr bcast;  // unspecified when the kernel sent none
    };

    typedef std::map<std::string, std::vector<uint8_t>> MacMap;

    static NetLnkSock& instance();

    // Writes one attribute at `at`; returns its unpadded length.
    static int setRtAttr(void* at, int type, void const* data, unsigned int len);

    // One reply message of a dump, `left` bytes of the datagram from it on.
    // True at the end of the dump.
    bool parseNlMsg(nlmsghdr* msg, unsigned int left);
    void parseIpMsg(nlmsghdr* msg);
    void parseRtMsg(nlmsghdr* msg);

    // One received datagram of the link dump (request `seq`, our port `pid`)
    // or of an address dump; true once the dump's end was seen.
    bool walkLinkDatagram(uint8_t const* buf, size_t len, uint32_t seq, uint32_t pid);
    bool walkAddrDatagram(uint8_t const* buf, size_t len);

    // The index of the interface named in `ifr`, written into it.
    void mgmtGetKifIdx(ifreq* ifr);

    void query();
    int mgmtIpDump(int index);
    bool mgmtIsIpExisted(std::string const& name, IpAddr const& addr, unsigned int prefixLen, bool refresh);
    bool mgmtIsIpPrimary(int index, IpAddr const& addr, unsigned int prefixLen);
    bool mgmtIsIpPrimary(std::string const& name, IpAddr const& addr, unsigned int prefixLen);
    bool mgmtGetIpPrefix(int index, unsigned int& prefix, IpAddr const& addr);
    int mgmtIpQuery(std::string const& name, int prefixLen, IpAddr& addr, std::vector<MgmtIp>& out);

    void getMac(std::string const& name, std::vector<uint8_t>& mac);
    void getIfMacs(MacMap& out);
    void reset();

    static void printMgmtIpCache(std::vector<MgmtIp> const& v);

    // Changes: a route in the main table (254), the management table (245)
    // or both; the source rule of a management address; the address itself.
    int mgmtRoute(NETLINK_ACT act, std::string const& name, IpAddr const& dest, int prefixLen,
                  IpAddr const& gateway, IpAddr const* prefsrc, uint16_t mtu, uint32_t metric, int sccp);
    int mgmtRule(NETLINK_ACT act, IpAddr const& addr);
    int mgmtIpAdd(std::string const& name, IpAddr const& addr, int prefixLen, bool withRoute);
    int mgmtIpDel(std::string const& name, IpAddr const& addr);
    int mgmtIpDelAll(std::string const& name);
    void mgmtDelRuleRoute(int index, std::string const& name, unsigned int prefixLen);
    int mgmtDevRename(std::string& current, std::string& newName);

    // The records the last dumps appended.
    std::vector<MgmtIp> const& cache() const { return ipCache; }

private:
    // The interface's index; a name too long for the kernel's 16-byte field
    // raises the name error.
    int ifIndex(std::string const& name);
    // Sends the request of `len` bytes in msgBuf to the kernel.
    void send(NlSock& s, size_t len);
    // Receives one datagram from the kernel into msgBuf; what another
    // sender put on the socket is dropped.
    size_t receive(NlSock& s);
    // Receives the kernel's acknowledgement of a change: its error code, or
    // 1 when the answer was no acknowledgement.
    int receiveAck(NlSock& s, int& type);

    MacMap ifMacs;
    std::vector<MgmtIp> ipCache;
    alignas(8) uint8_t msgBuf[4096];
};

template <>
DevMutex StaticLockable<NetLnkSock>::lock_;

}  // namespace Hal

#endif
