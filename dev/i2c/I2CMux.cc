/*
 * Switches the shared I2C multiplexer under the recursive class lock. It addresses the multiplexer
 * on the caller's descriptor, sends the control byte with retries, then points the descriptor back
 * at the caller's device.
 */
#include "dev/i2c/I2CMux.h"

#include <chrono>
#include <mutex>

#include "base/HwBackend.h"
#include "base/TimeSource.h"
#include "core/LogDev.h"

namespace Hal {

template <>
DevMutex StaticLockable<I2CMux>::lock_("I2CMux");

namespace {
char const kSrc[] = "I2CMux";
}

void I2CMux::setMux(int muxAddr, int control, int fd, int devAddr) {
    std::lock_guard<DevMutex> lock(lock_);
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSrc, __LINE__, true)
        << "setting i2c mux to 0x" << std::hex << muxAddr << ": 0x" << control << std::dec << std::endl;
    Hw::Backend& hw = Hw::backend();
    if (hw.i2cSelect(fd, static_cast<unsigned>(muxAddr), false) != 0) {
        throw I2CMuxAddrErr();
    }
    // The status is read only to wake the multiplexer; its value and its
    // failure do not matter.
    uint16_t status = 0;
    if (hw.i2cSmbus(fd, true, 0, Hw::Backend::kSmbusByteData, status) != 0) {
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "I2C Mux read error" << std::endl;
    }
    // Three attempts with a one-second pause after each failure, so a refusing multiplexer costs
    // three seconds before I2CMuxWrErr.
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint16_t none = 0;
        if (hw.i2cSmbus(fd, false, static_cast<uint8_t>(control), Hw::Backend::kSmbusByte, none) == 0) {
            // The descriptor still addresses the multiplexer, so it is pointed back at the device
            // before returning.
            if (hw.i2cSelect(fd, static_cast<unsigned>(devAddr), false) != 0) {
                throw I2CMuxAddrErr();
            }
            return;
        }
        os(LOG_LVL_INFO, kSrc, __LINE__, true) << "I2C device not ready for writing, retrying" << std::endl;
        Time::sleepFor(std::chrono::seconds(1));
    }
    throw I2CMuxWrErr();
}

}  // namespace Hal
