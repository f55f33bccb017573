#ifndef HAL_DEV_HALUDPDEV_H
#define HAL_DEV_HALUDPDEV_H

#include "core/StaticLockable.h"
#include "dev/mp/HalUdpDevErr.h"
#include "dev/mp/HalUdpMsg.h"
#include "dev/mp/HalUdpSock.h"

namespace Hal {

// The host's client of the management processor's HAL datagram service:
// requests go from 127.2.0.2 to 127.2.0.1, both on UDP 6602, and an answer
// counts only when it carries the service's check word. One device per host
// (the local port stays bound while it lives); the class lock serialises
// every exchange of the process.
class HalUdpDev : public StaticLockable<HalUdpDev> {
public:
    static const char* const kLocalAddr;
    static const char* const kRemoteAddr;
    static constexpr unsigned short kPort = 6602;
    static constexpr int kTimeoutSec = 2;

    HalUdpDev();
    ~HalUdpDev();
    HalUdpDev(const HalUdpDev&) = delete;
    HalUdpDev& operator=(const HalUdpDev&) = delete;

    // Sends `msg` without waiting; the send result. The header words are in
    // network order afterwards.
    int request(hal_udp_msg_t* msg);
    // Sends `request` and waits up to 2 s for an answer with the check word
    // in `reply`; its size, or the send result when nothing went.
    int remoteCmd(hal_udp_msg_t* request, hal_udp_msg_t* reply);

private:
    HalUdpSock* sock;
};

template <>
DevMutex StaticLockable<HalUdpDev>::lock_;

}  // namespace Hal

#endif
