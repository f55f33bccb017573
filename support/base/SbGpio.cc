/*
 * Performs the two south-bridge GPIO write sequences over port I/O. Each runs under one static
 * mutex shared by both, so their port accesses never interleave.
 */
#include "base/SbGpio.h"

#include <mutex>

#include "base/TimeSource.h"

namespace Hal {
namespace Hw {

namespace {

constexpr unsigned char kPmGpioReg = 0x45;
constexpr unsigned char kPmKeptBits = 0x81;
constexpr unsigned char kPmHighBit = 0x40;
constexpr unsigned char kPmStrobeBit = 0x20;
constexpr unsigned long kPmSettleMs = 50;

std::mutex& sequenceLock() {
    static std::mutex m;
    return m;
}

}  // namespace

int sbGpioChangeBit(Backend& hw, unsigned int port, unsigned int bit, bool on) {
    std::lock_guard<std::mutex> lock(sequenceLock());
    unsigned int value = 0;
    // A failed read returns before any write, so the register is left alone.
    if (int err = hw.inDword(port, value)) {
        return err;
    }
    // Masking keeps the shift inside 32 bits, so bit 33 changes bit 1.
    unsigned int const mask = 1u << (bit & 31);
    value = on ? (value | mask) : (value & ~mask);
    return hw.outDword(value, port);
}

int sbPmGpioSet(Backend& hw, unsigned int line, bool high) {
    std::lock_guard<std::mutex> lock(sequenceLock());
    if (int err = hw.outByte(kPmGpioReg, kSbPmIndexPort)) {
        return err;
    }
    Time::sleepMs(kPmSettleMs);

    unsigned char old = 0;
    if (int err = hw.inByte(kSbPmDataPort, old)) {
        return err;
    }
    const auto value =
        static_cast<unsigned char>((old & kPmKeptBits) | (line << 1) | (high ? kPmHighBit : 0));
    if (int err = hw.outByte(value, kSbPmDataPort)) {
        return err;
    }
    Time::sleepMs(kPmSettleMs);

    if (int err = hw.outByte(static_cast<unsigned char>(value | kPmStrobeBit), kSbPmDataPort)) {
        return err;
    }
    Time::sleepMs(kPmSettleMs);
    return 0;
}

}  // namespace Hw
}  // namespace Hal
