#include "dev/port/SbGpioDev.h"

#include <mutex>

#include "base/TimeSource.h"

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

namespace {

constexpr unsigned char kPmGpioReg = 0x45;
constexpr unsigned char kPmKeptBits = 0x81;
constexpr unsigned char kPmHighBit = 0x40;
constexpr unsigned char kPmStrobeBit = 0x20;
constexpr unsigned long kPmSettleMs = 50;

}  // namespace

int SbGpioDev::setPmGpio(unsigned int line, bool high) {
    std::lock_guard<DevMutex> lock(lock_);
    if (int err = m_hw.outByte(kPmGpioReg, kPmIndexPort)) {
        return err;
    }
    Time::sleepMs(kPmSettleMs);

    unsigned char old = 0;
    if (int err = m_hw.inByte(kPmDataPort, old)) {
        return err;
    }
    const auto value =
        static_cast<unsigned char>((old & kPmKeptBits) | (line << 1) | (high ? kPmHighBit : 0));
    if (int err = m_hw.outByte(value, kPmDataPort)) {
        return err;
    }
    Time::sleepMs(kPmSettleMs);

    if (int err = m_hw.outByte(static_cast<unsigned char>(value | kPmStrobeBit), kPmDataPort)) {
        return err;
    }
    Time::sleepMs(kPmSettleMs);
    return 0;
}

}  // namespace Hal
