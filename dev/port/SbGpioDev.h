#ifndef HAL_DEV_SBGPIODEV_H
#define HAL_DEV_SBGPIODEV_H

#include "base/HwBackend.h"
#include "base/SbGpio.h"
#include "core/StaticLockable.h"

namespace Hal {

// The south bridge's general-purpose outputs in I/O space: the 32-bit GPIO
// level registers (0x48C and the like), where several unrelated lines share
// one register, and the outputs behind the power-management index and data
// ports of the south bridges that have no such register. Every change in the
// process goes through this class under its lock, so that two changes of
// different lines cannot undo each other or come between each other's index
// and data accesses (the sequences themselves are those of base/SbGpio.h,
// which the firmware manager drives too). The caller raises the I/O
// privilege first; a caller that also lowers it again holds the class lock
// across both, so that it never takes the privilege from under another
// change.
class SbGpioDev : public StaticLockable<SbGpioDev> {
public:
    static constexpr unsigned int kPmIndexPort = Hw::kSbPmIndexPort;
    static constexpr unsigned int kPmDataPort = Hw::kSbPmDataPort;

    explicit SbGpioDev(Hw::Backend& hw = Hw::backend()) : m_hw(hw) {}

    // Sets (`on`) or clears bit `bit` of the register at `port` and writes
    // the other 31 bits back as read. Returns 0, or the errno of the refused
    // access, in which case nothing is written.
    int changeBit(unsigned int port, unsigned int bit, bool on);

    // Drives output `line` (0 to 15) high or low through power-management
    // register 0x45: select the register, put the line number and level into
    // it beside the two bits it keeps (7 and 0), then write it again with the
    // strobe bit 5 set. The chip needs 50 ms after each step; the waits go
    // through Hal::Time. Returns 0, or the errno of the first refused access,
    // after which nothing is written.
    int setPmGpio(unsigned int line, bool high);

private:
    Hw::Backend& m_hw;
};

template <>
DevMutex StaticLockable<SbGpioDev>::lock_;

}  // namespace Hal

#endif
