/*
 * Drives the watchdog logical device of the super-I/O chip on the Tyan boards that findDevice
 * recognises from BIOS strings or an AMI project tag. On any other board the constructor throws
 * NoSuchSvcErr, so every object that exists has its index and data ports set. init requests only
 * those two ports and the reload port. Each change runs under lock, between enter, which also
 * selects logical device 8, and leave. touch only reads the reload port when the interval is
 * unchanged.
 */
#include "svc/watchdog/TyanWatchdogSvc.h"

#include <syslog.h>

#include <cstring>
#include <mutex>

#include "base/SysLog.h"
#include "core/SvcErr.h"
#include "dev/firmware/Bios.h"

namespace Hal {

namespace {

char const kThunder2765[] = "TYAN THUNDER 2765";
char const kThunder251x[] = "TYAN THUNDER 251x";
char const kTigerLe[] = "TYAN TIGER LE";
char const kK76ProjectTag[] = "_TG_0AAWO";
int const kProbePriority = LOG_LOCAL0 | LOG_INFO;

unsigned int const kIndex2765 = 0x3F0;
unsigned int const kIndexOther = 0x370;
// Reading it reloads the count.
unsigned int const kReloadPort = 0x201;

uint8_t const kEnter = 0x55;
uint8_t const kLeave = 0xAA;
uint8_t const kLogicalDevice = 0x07;
uint8_t const kWatchdogDevice = 0x08;
uint8_t const kModeReg = 0xF1;
uint8_t const kCountReg = 0xF2;
uint8_t const kControlReg = 0xF3;
uint8_t const kRebootReg = 0xF4;
uint8_t const kModeValue = 0x80;
uint8_t const kControlValue = 0x09;
uint8_t const kForceTimeout = 4;
uint16_t const kMaxCount = 255;

}  // namespace

TyanWatchdogSvc::TyanWatchdogSvc(Hw::Backend& hw) : lock("TyanWatchdogSvc"), m_hw(hw) {
    std::strncpy(name, "TYAN SUPER I/O", sizeof name - 1);
    flags = 0;
    defaultInterval = 8;
    minInterval = 1;
    maxInterval = 255;
    step = 1;
    if (findDevice() == 0) {
        throw NoSuchSvcErr("watchdog device not found on this platform.");
    }
}

TyanWatchdogSvc::~TyanWatchdogSvc() = default;

uint32_t TyanWatchdogSvc::findDevice() {
    Bios bios;
    unsigned int offset = 0;
    uint32_t found = 0;
    // The 2765 is tested first and is the only board that uses index port 0x3F0; the 251x, Tiger
    // LE and K76 matches use 0x370.
    if (bios.findString(kThunder2765, offset)) {
        SysLog::write(kProbePriority, "Tyan 2765 Watchdog device found.");
        board2765 = 1;
        found = 1;
    } else if (bios.findString(kThunder251x, offset) || bios.findString(kTigerLe, offset)) {
        SysLog::write(kProbePriority, "Tyan 251x Watchdog device found.");
        board2765 = 0;
        found = 1;
    } else if (bios.findAMIProjectTag(kK76ProjectTag)) {
        SysLog::write(kProbePriority, "Tyan K76 project tag found.");
        board2765 = 0;
        found = 1;
    }
    if (found != 0) {
        indexPort = board2765 != 0 ? kIndex2765 : kIndexOther;
        // The data port always follows the index port: 0x3F1 or 0x371.
        dataPort = indexPort + 1;
    }
    return found;
}

int TyanWatchdogSvc::init() {
    if (initialised()) {
        return 0;
    }
    // Grants just the index/data pair and the reload port rather than a whole privilege level;
    // either refusal fails init.
    int err = m_hw.ioperm(indexPort, 2, 1);
    if (err == 0) {
        err = m_hw.ioperm(kReloadPort, 1, 1);
    }
    if (err != 0) {
        reportErrno("ioperm:", err);
        return 1;
    }
    flags |= kInitialised;
    return 0;
}

int TyanWatchdogSvc::system_active() {
    return 0;
}

void TyanWatchdogSvc::enter() {
    m_hw.outByte(kEnter, indexPort);
    // Every sequence below opens with this, so each register write lands in the watchdog's logical
    // device.
    configWrite(kLogicalDevice, kWatchdogDevice);
}

void TyanWatchdogSvc::leave() {
    m_hw.outByte(kLeave, indexPort);
}

void TyanWatchdogSvc::configWrite(uint8_t reg, uint8_t value) {
    m_hw.outByte(reg, indexPort);
    m_hw.outByte(value, dataPort);
}

void TyanWatchdogSvc::pinSetting() {
    if (board2765 != 0) {
        configWrite(0xE2, 0x08);
    } else {
        configWrite(0xD3, 0x18);
    }
}

int TyanWatchdogSvc::enable(u_int16_t seconds) {
    if (!initialised()) {
        return 1;
    }
    std::lock_guard<DevMutex> guard(lock);
    uint16_t count = seconds;
    // 0 skips both rounding and clamping and is written as 0, the same count that disable writes.
    if (count != 0) {
        roundupInterval(&count);
        if (count > kMaxCount) {
            count = kMaxCount;
        }
    }
    // Mode, count and control are all rewritten on each enable, followed by the board's pin
    // setting.
    enter();
    configWrite(kModeReg, kModeValue);
    configWrite(kCountReg, static_cast<uint8_t>(count));
    configWrite(kControlReg, kControlValue);
    pinSetting();
    leave();
    flags |= kEnabled;
    currentInterval = count;
    return 0;
}

int TyanWatchdogSvc::touch(u_int16_t seconds) {
    if (!initialised()) {
        return 1;
    }
    std::lock_guard<DevMutex> guard(lock);
    if ((flags & kEnabled) == 0) {
        // While not enabled, nothing is written and 0 is still returned.
        return 0;
    }
    // The lock is recursive: enable takes it again.
    if (seconds != currentInterval) {
        // currentInterval holds the rounded, clamped value, so a repeated touch(300) is compared
        // with 255 and re-runs enable every time, whereas touch(8) after enable(8) only reads the
        // reload port.
        enable(seconds);
    } else {
        unsigned char ignored = 0;
        m_hw.inByte(kReloadPort, ignored);
    }
    return 0;
}

int TyanWatchdogSvc::disable() {
    if (!initialised()) {
        return 1;
    }
    std::lock_guard<DevMutex> guard(lock);
    enter();
    // A count of 0 stops the watchdog; mode and control stay as enable set them.
    configWrite(kCountReg, 0);
    leave();
    flags &= ~kEnabled;
    return 0;
}

int TyanWatchdogSvc::reboot() {
    if (!initialised()) {
        return 1;
    }
    std::lock_guard<DevMutex> guard(lock);
    enter();
    // Reapplies the pin setting and then forces a time-out; mode and count stay as last written,
    // and flags are not changed.
    pinSetting();
    configWrite(kRebootReg, kForceTimeout);
    leave();
    return 0;
}

int TyanWatchdogSvc::close() {
    return 0;
}

}  // namespace Hal
