#include "dev/port/SbGpioDev.h"

#include <mutex>

namespace Hal {

template <>
DevMutex StaticLockable<SbGpioDev>::lock_("SbGpioDev");

int SbGpioDev::changeBit(unsigned int port, unsigned int bit, bool on) {
    std::lock_guard<DevMutex> lock(lock_);
    unsigned int value = 0;
    int err = m_hw.inDword(port, value);
    if (err != 0) {
        return err;
    }
    unsigned int const mask = 1u << (bit & 31);
    value = on ? (value | mask) : (value & ~mask);
    return m_hw.outDword(value, port);
}

}  // namespace Hal
