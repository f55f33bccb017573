/*
 * Serialises the south bridge GPIO changes: each call holds the class lock while the sequence from
 * base/SbGpio.h runs on the backend, and returns that sequence's result unchanged.
 */
#include "dev/port/SbGpioDev.h"

#include <mutex>

#include "base/SbGpio.h"

namespace Hal {

template <>
DevMutex StaticLockable<SbGpioDev>::lock_("SbGpioDev");

int SbGpioDev::changeBit(unsigned int port, unsigned int bit, bool on) {
    std::lock_guard<DevMutex> lock(lock_);
    return Hw::sbGpioChangeBit(m_hw, port, bit, on);
}

int SbGpioDev::setPmGpio(unsigned int line, bool high) {
    std::lock_guard<DevMutex> lock(lock_);
    return Hw::sbPmGpioSet(m_hw, line, high);
}

}  // namespace Hal
