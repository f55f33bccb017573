#ifndef HAL_SVC_WATCHDOG_SUPERIOWATCHDOGSVC_H
#define HAL_SVC_WATCHDOG_SUPERIOWATCHDOGSVC_H

#include <cstdint>

#include "base/HwBackend.h"
#include "svc/watchdog/WatchdogSvc.h"

namespace Hal {

// One platform's super-I/O watchdog: the chip it expects and where the
// watchdog's registers lie in the runtime block of the chip's logical device
// 0x0A.
struct SuperIoWdtRow {
    char const* name;
    // The device-id register's upper six bits.
    uint8_t deviceId;
    // Written to the pin register when the chip is found.
    uint8_t pinValue;
    // Offsets from the runtime base.
    uint8_t pinReg;
    uint8_t modeReg;     // 0x80 when found
    uint8_t countReg;    // the time-out in seconds; 0 stops the count
    uint8_t configReg;   // 0 when found
    uint8_t controlReg;  // 4 forces a time-out
    uint8_t spareReg;    // kept, not used
};

extern SuperIoWdtRow const kVoltraneWdt;
extern SuperIoWdtRow const kCaldrixWdt;

// The watchdog of a super-I/O chip found through the configuration ports
// 0x2E and 0x2F. init raises the I/O privilege level and finds the chip;
// until it has succeeded the other operations touch no port and return 1,
// since the watchdog's ports are not known before. Once reboot() has forced
// a time-out, enable and touch no longer write the count, so that no
// heartbeat can take the reboot back. No lock: each operation is a short run
// of port writes.
class SuperIoWatchdogSvc : public WatchdogSvc {
public:
    // The name is cut to 31 characters.
    SuperIoWatchdogSvc(char const* name, uint8_t deviceId, uint8_t pinValue, uint8_t pinReg, uint8_t modeReg,
                       uint8_t countReg, uint8_t configReg, uint8_t controlReg, uint8_t spareReg,
                       Hw::Backend& hw = Hw::backend());
    explicit SuperIoWatchdogSvc(SuperIoWdtRow const& row, Hw::Backend& hw = Hw::backend());
    // Writes nothing: a running watchdog keeps counting.
    ~SuperIoWatchdogSvc() override;

    // -1 when the privilege is refused or the chip is not there (both
    // logged); once found, later calls do nothing.
    int init() override;
    int system_active() override;
    // 1 to 255 seconds, rounded; 0 is written as 0 and stops the count.
    int enable(u_int16_t seconds) override;
    int disable() override;
    // enable(seconds) while enabled, else nothing.
    int touch(u_int16_t seconds) override;
    // The count to 0xFF, then a forced time-out.
    int reboot() override;
    int close() override;

    // Finds the chip and its runtime ports, and sets the watchdog up; 0
    // found, -1 not (configuration mode is left again either way).
    int superio_find();

protected:
    uint8_t deviceId;
    uint8_t pinValue;
    uint8_t pinReg;
    uint8_t modeReg;
    uint8_t countReg;
    uint8_t configReg;
    uint8_t controlReg;
    uint8_t spareReg;
    uint32_t rebooting = 0;
    uint16_t runtimeBase = 0;
    uint16_t modePort = 0;
    uint16_t countPort = 0;
    uint16_t configPort = 0;
    uint16_t controlPort = 0;
    uint16_t sparePort = 0;
    uint16_t pinPort = 0;

private:
    bool initialised() const { return (flags & kInitialised) != 0; }
    void out(uint8_t value, unsigned int port);
    uint8_t in(unsigned int port);
    uint8_t configRead(uint8_t reg);
    void configWrite(uint8_t reg, uint8_t value);

    Hw::Backend& m_hw;
};

// The Q612, Q916 and Q852 blades.
class VoltraneWatchdogSvc : public SuperIoWatchdogSvc {
public:
    VoltraneWatchdogSvc();
    ~VoltraneWatchdogSvc() override;
};

// The M637, M363, M728 and Caldrix appliances.
class CaldrixWatchdogSvc : public SuperIoWatchdogSvc {
public:
    CaldrixWatchdogSvc();
    ~CaldrixWatchdogSvc() override;
};

}  // namespace Hal

#endif
