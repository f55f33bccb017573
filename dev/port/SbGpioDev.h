#ifndef HAL_DEV_SBGPIODEV_H
#define HAL_DEV_SBGPIODEV_H

#include "base/HwBackend.h"
#include "core/StaticLockable.h"

namespace Hal {

// The south bridge's 32-bit GPIO level registers in I/O space (0x48C and
// the like), where several unrelated lines share one register. Every change
// in the process goes through changeBit under the class lock, so that two
// changes of different lines cannot undo each other. The caller raises the
// I/O privilege first; a caller that also lowers it again holds the class
// lock across both, so that it never takes the privilege from under another
// change.
class SbGpioDev : public StaticLockable<SbGpioDev> {
public:
    explicit SbGpioDev(Hw::Backend& hw = Hw::backend()) : m_hw(hw) {}

    // Sets (`on`) or clears bit `bit` of the register at `port` and writes
    // the other 31 bits back as read. Returns 0, or the errno of the refused
    // access, in which case nothing is written.
    int changeBit(unsigned int port, unsigned int bit, bool on);

private:
    Hw::Backend& m_hw;
};

template <>
DevMutex StaticLockable<SbGpioDev>::lock_;

}  // namespace Hal

#endif
