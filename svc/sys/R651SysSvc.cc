/*
 * Sets or clears one bit per USB bridge in the GPIO level register. gpioUsbEnable checks the
 * device number, takes the register's class lock and raises the I/O privilege, then calls the
 * per-bridge helper and lowers the privilege again. The helper goes through setBridge.
 */
#include "svc/sys/R651SysSvc.h"

#include <cstring>
#include <mutex>

#include "base/HwBackend.h"
#include "core/LogDev.h"
#include "dev/port/SbGpioDev.h"

namespace Hal {

namespace {

char const kSite[] = "svc/sys/R651SysSvc";

unsigned int const kGpioLevel = 0x48C;
unsigned int const kLcdBit = 16;
unsigned int const kFpgaBit = 7;

// A refusal from changeBit is only logged, with strerror of its code; gpioUsbEnable still returns
// 0.
void setBridge(char const* name, unsigned int bit, bool on) {
    int err = SbGpioDev().changeBit(kGpioLevel, bit, on);
    if (err != 0) {
        LogDev::Ostream os;
        os(LOG_LVL_ERR, kSite, __LINE__, true)
            << name << ": port 0x48c refused: " << std::strerror(err) << std::endl;
    }
}

}  // namespace

R651SysSvc::R651SysSvc() {
    // The result is dropped; a failure has already been logged.
    gpioUsbEnable(0, true);
}

R651SysSvc::~R651SysSvc() = default;

int R651SysSvc::enableDisableDevice(const int& device, const bool& enable) {
    return gpioUsbEnable(device, enable);
}

int R651SysSvc::gpioUsbEnable(const int& device, const bool& enable) {
    LogDev::Ostream os;
    // The unsigned cast turns a negative device into a large value, so -1 is refused here too.
    if (static_cast<unsigned>(device) > 1) {
        os(LOG_LVL_NOTICE, kSite, __LINE__, true)
            << "gpioUsbEnable: invalid USB device specified." << std::endl;
        return -1;
    }
    std::lock_guard<DevMutex> lock(SbGpioDev::lock_);
    Hw::Backend& hw = Hw::backend();
    if (hw.iopl(3) != 0) {
        os(LOG_LVL_ERR, kSite, __LINE__, true)
            << "gpioUsbEnble: iopl failed to change to level 3." << std::endl;
        return -1;
    }
    if (device == 1) {
        tiusbEnableFpga(enable);
    } else {
        tiusbEnableLcd(enable);
    }
    // A failure to drop back to level 0 is logged at debug level only and does not change the
    // result.
    if (hw.iopl(0) != 0) {
        os(LOG_LVL_DEBUG, kSite, __LINE__, true)
            << "gpioUsbEnable: iopl failed to change level 0." << std::endl;
    }
    return 0;
}

void R651SysSvc::tiusbEnableLcd(const bool& on) {
    setBridge("tiusbEnableLcd", kLcdBit, on);
}

void R651SysSvc::tiusbEnableFpga(const bool& on) {
    setBridge("tiusbEnableFpga", kFpgaBit, on);
}

}  // namespace Hal
