/*
 * Talks to a local HAL UDP peer over one socket per object. Every send and every send-and-reply
 * exchange holds a mutex shared by all HalUdpDev objects and stamps the magic word on outgoing
 * messages. A reply counts only when it carries that word back.
 */
#include "dev/mp/HalUdpDev.h"

#include <cerrno>
#include <mutex>

namespace Hal {

// One class-wide lock, so exchanges of different HalUdpDev objects never interleave on the wire.
template <>
DevMutex StaticLockable<HalUdpDev>::lock_("HalUdpDev");

const char* const HalUdpDev::kLocalAddr = "127.2.0.2";
const char* const HalUdpDev::kRemoteAddr = "127.2.0.1";

HalUdpDev::HalUdpDev() : sock(new HalUdpSock()) {
    std::lock_guard<DevMutex> g(lock_);
    timeval tmo{kTimeoutSec, 0};
    if (sock->create(kLocalAddr, kPort, kRemoteAddr, kPort, tmo) == -1) {
        // errno is saved before the delete, which could change it. The socket must be freed here,
        // because a throwing constructor never reaches the destructor.
        int err = errno;
        delete sock;
        throw HalUdpDevErr("Hal UDP Dev Socket Open Failed", err);
    }
}

HalUdpDev::~HalUdpDev() {
    delete sock;
}

int HalUdpDev::request(hal_udp_msg_t* msg) {
    std::lock_guard<DevMutex> g(lock_);
    msg->magic = kHalUdpMagic;
    return sock->send(msg);
}

int HalUdpDev::remoteCmd(hal_udp_msg_t* req, hal_udp_msg_t* reply) {
    std::lock_guard<DevMutex> g(lock_);
    req->magic = kHalUdpMagic;
    int sent = sock->send(req);
    // A failed send returns its own result without waiting for a reply.
    if (sent <= 0) {
        return sent;
    }
    int n = sock->recv(reply);
    // Fewer than four bytes cannot carry the check word, whatever the buffer
    // held before.
    if (n >= static_cast<int>(sizeof reply->magic) && reply->magic == kHalUdpMagic) {
        return n;
    }
    // A failed recv, a short reply or a wrong magic word all end here.
    throw HalUdpDevErr("Remote HAL UDP server error", -1);
}

}  // namespace Hal
