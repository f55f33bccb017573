#ifndef HAL_CORE_NULLWATCHDOGSVC_H
#define HAL_CORE_NULLWATCHDOGSVC_H

#include "svc/watchdog/WatchdogSvc.h"

namespace Hal {

// The watchdog of a platform without a hardware watchdog. Every operation is
// refused, so that no caller believes a watchdog is armed.
class NullWatchdogSvc : public WatchdogSvc {
public:
    NullWatchdogSvc() = default;
    ~NullWatchdogSvc() override;
    int init() override;
    int system_active() override;
    int enable(u_int16_t seconds) override;
    int disable() override;
    int touch(u_int16_t seconds) override;
    int reboot() override;
    int close() override;
};

}  // namespace Hal

#endif
