/*
 * Sets one power-management GPIO output with three port writes and a read, each write followed by
 * a 50 ms settle.
 */
#include "dev/port/SbPmGpio.h"

#include "base/TimeSource.h"

namespace Hal {

namespace {

constexpr unsigned char kGpioReg = 0x45;
constexpr unsigned char kKeptBits = 0x81;
constexpr unsigned char kHighBit = 0x40;
constexpr unsigned char kStrobeBit = 0x20;
constexpr unsigned long kSettleMs = 50;

}  // namespace

int setSbPmGpio(Hw::Backend& hw, unsigned line, bool high) {
    if (int err = hw.outByte(kGpioReg, kSbPmIndexPort)) {
        return err;
    }
    Time::sleepMs(kSettleMs);

    unsigned char old = 0;
    if (int err = hw.inByte(kSbPmDataPort, old)) {
        return err;
    }
    const auto value = static_cast<unsigned char>((old & kKeptBits) | (line << 1) | (high ? kHighBit : 0));
    if (int err = hw.outByte(value, kSbPmDataPort)) {
        return err;
    }
    Time::sleepMs(kSettleMs);

    if (int err = hw.outByte(static_cast<unsigned char>(value | kStrobeBit), kSbPmDataPort)) {
        return err;
    }
    Time::sleepMs(kSettleMs);
    return 0;
}

}  // namespace Hal
