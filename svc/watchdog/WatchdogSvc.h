#ifndef HAL_SVC_WATCHDOG_WATCHDOGSVC_H
#define HAL_SVC_WATCHDOG_WATCHDOGSVC_H

#include <sys/types.h>

#include <cstdint>

namespace Hal {

// A hardware watchdog. Every operation returns 0 on success; the derived
// constructors fill the members.
class WatchdogSvc {
public:
    // Bits of `flags`.
    static const uint32_t kEnabled = 0x1;
    static const uint32_t kInitialised = 0x2;

    virtual ~WatchdogSvc();
    virtual int init() = 0;
    virtual int system_active() = 0;
    // 1 when the hardware cannot take the interval.
    virtual int enable(u_int16_t seconds) = 0;
    virtual int disable() = 0;
    virtual int touch(u_int16_t seconds) = 0;
    virtual int reboot() = 0;
    virtual int close() = 0;

    // Rounds up to a multiple of the step, then clamps to [minimum, maximum];
    // a result of 0 becomes the minimum.
    void roundupInterval(uint16_t* interval);

protected:
    // perror(3) for a failure whose errno the caller holds: "<text>: <error>"
    // on standard error.
    static void reportErrno(char const* text, int err);

    char name[32] = {};
    uint32_t flags = 0;
    uint32_t defaultInterval = 0;
    uint16_t minInterval = 0;
    uint16_t maxInterval = 0;
    uint16_t step = 1;
    uint16_t currentInterval = 0;
};

}  // namespace Hal

#endif
