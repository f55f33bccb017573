#ifndef HAL_SVC_WATCHDOG_TYANWATCHDOGSVC_H
#define HAL_SVC_WATCHDOG_TYANWATCHDOGSVC_H

#include <cstdint>

#include "base/HwBackend.h"
#include "core/DevMutex.h"
#include "svc/watchdog/WatchdogSvc.h"

namespace Hal {

// The watchdog in logical device 8 of the super-I/O chip on the K76's Tyan
// boards, reached through the chip's configuration ports: 0x3F0 and 0x3F1 on
// the Thunder 2765 board, 0x370 and 0x371 on the others. The count is
// reloaded by reading port 0x201. The board is told from the BIOS when the
// service is built; init then asks for the three ports. Until init has
// succeeded the other operations touch no port and return 1.
class TyanWatchdogSvc : public WatchdogSvc {
public:
    // Throws NoSuchSvcErr "watchdog device not found on this platform." for
    // another board; the BIOS area's errors (no memory device, no mapping)
    // pass on.
    explicit TyanWatchdogSvc(Hw::Backend& hw = Hw::backend());
    // Writes nothing: a running watchdog keeps counting.
    ~TyanWatchdogSvc() override;

    // 1, with "ioperm:" and the reason on standard error, when a port is
    // refused; once granted, later calls do nothing.
    int init() override;
    int system_active() override;
    // 1 to 255 seconds, rounded; 0 is written as 0 and stops the count.
    int enable(u_int16_t seconds) override;
    int disable() override;
    // While enabled: the same interval as the last enable only reloads the
    // count; another one (compared before rounding) enables again.
    int touch(u_int16_t seconds) override;
    int reboot() override;
    int close() override;

    // Which board the BIOS names, logged to the system log; non-zero when
    // it is one of ours. Sets the board and its ports.
    uint32_t findDevice();

protected:
    uint8_t board2765 = 0;
    uint32_t indexPort = 0;
    uint32_t dataPort = 0;
    // Held by enable, touch, disable and reboot.
    DevMutex lock;

private:
    bool initialised() const { return (flags & kInitialised) != 0; }
    void enter();
    void leave();
    void configWrite(uint8_t reg, uint8_t value);
    // The board's pin setting that routes the time-out to the reset line.
    void pinSetting();

    Hw::Backend& m_hw;
};

}  // namespace Hal

#endif
