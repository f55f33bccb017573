#ifndef HAL_SVC_WATCHDOG_ORMKILWATCHDOGSVC_H
#define HAL_SVC_WATCHDOG_ORMKILWATCHDOGSVC_H

#include <netinet/in.h>

#include <cstdint>

#include "svc/watchdog/WatchdogSvc.h"

namespace Hal {

// The watchdog of the older appliances, kept by a local watchdog daemon: each
// command is one 8-byte datagram to 127.2.0.1, UDP port 5555, the guard word
// and then the interval in seconds (both big-endian); interval 0 disarms.
// Nothing is received. After reboot() nothing is sent any more, so that no
// heartbeat can take back the one-second interval that fires the reboot.
class OrmkilWatchdogSvc : public WatchdogSvc {
public:
    // The daemon acts only on datagrams that carry it.
    static const uint32_t kGuardWord = 0x57444F47;
    static const uint16_t kPeerPort = 5555;

    OrmkilWatchdogSvc();
    ~OrmkilWatchdogSvc() override;

    // Opens the socket; 1 when it cannot.
    int init() override;
    int system_active() override;
    // 1 when the datagram could not be sent (the watchdog counts as enabled
    // all the same, so that touch keeps trying).
    int enable(u_int16_t seconds) override;
    int disable() override;
    // 1 and nothing sent while not enabled.
    int touch(u_int16_t seconds) override;
    int reboot() override;
    // Closes the socket; init opens a new one.
    int close() override;

private:
    uint32_t rebootRequested = 0;
    int sock = -1;
    uint8_t buf[8] = {};
    sockaddr_in peer{};
};

}  // namespace Hal

#endif
