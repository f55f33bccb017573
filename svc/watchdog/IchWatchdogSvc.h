#ifndef HAL_SVC_WATCHDOG_ICHWATCHDOGSVC_H
#define HAL_SVC_WATCHDOG_ICHWATCHDOGSVC_H

#include <cstdint>

#include "base/HwBackend.h"
#include "svc/watchdog/WatchdogSvc.h"

namespace Hal {

// The TCO timer of the ICH south bridge, through port I/O. init finds the
// timer's ports from the LPC bridge's PMBASE (PCI 0:31.0, word 0x40) and
// clears the chipset's no-reboot bit (root complex base + 0x3410, through
// "/dev/mem"), so that an expiring timer resets the box. enable, disable and
// touch refuse (1) until init has succeeded: before that the ports are not
// known. init's failures print a line on standard error and return 1.
class IchWatchdogSvc : public WatchdogSvc {
public:
    explicit IchWatchdogSvc(Hw::Backend& hw = Hw::backend());
    ~IchWatchdogSvc() override;

    // PCI configuration errors are not caught.
    int init() override;
    int system_active() override;
    // 2 to 614 seconds (3 to 1023 ticks of 0.6 s); else 1 and the timer is
    // left alone.
    int enable(u_int16_t seconds) override;
    int disable() override;
    // Reloads the timer; the argument is not looked at.
    int touch(u_int16_t seconds) override;
    int reboot() override;
    int close() override;

    // The TCO registers, one line each, on standard output.
    void dump_tco_regs();

protected:
    uint16_t tcoBase = 0;

private:
    uint16_t inWord(unsigned int offset);
    void outWord(uint16_t value, unsigned int offset);
    uint8_t inByte(unsigned int offset);

    Hw::Backend& m_hw;
};

// The R549, R385, K665 and K385 appliances.
class SaskelWatchdogSvc : public IchWatchdogSvc {
public:
    SaskelWatchdogSvc() = default;
    ~SaskelWatchdogSvc() override;
};

// The Q274, Q665 and Q709 blades.
class UlvarethWatchdogSvc : public IchWatchdogSvc {
public:
    UlvarethWatchdogSvc() = default;
    ~UlvarethWatchdogSvc() override;
};

}  // namespace Hal

#endif
