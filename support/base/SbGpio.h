#ifndef HAL_BASE_SBGPIO_H
#define HAL_BASE_SBGPIO_H

#include "base/HwBackend.h"

namespace Hal {
namespace Hw {

// The two ways the south bridges drive a general-purpose output from I/O
// space, written once for the device classes of the core and for the
// firmware manager (which carries no core of its own in the programs).
// Each sequence holds one process-wide lock while it runs, so that two
// changes, from whichever caller, never come between each other's accesses.
// The caller raises the I/O privilege first.

// The power-management index and data ports of the south bridges without a
// GPIO level register.
constexpr unsigned int kSbPmIndexPort = 0xCD6;
constexpr unsigned int kSbPmDataPort = 0xCD7;

// Sets (`on`) or clears bit `bit` of the 32-bit GPIO level register at
// `port` and writes the other 31 bits back as read. Returns 0, or the errno
// of the refused access, in which case nothing is written.
int sbGpioChangeBit(Backend& hw, unsigned int port, unsigned int bit, bool on);

// Drives output `line` (0 to 15) high or low through power-management
// register 0x45: select the register, put the line number and level into it
// beside the two bits it keeps (7 and 0), then write it again with the strobe
// bit 5 set. The chip needs 50 ms after each step; the waits go through
// Hal::Time. Returns 0, or the errno of the first refused access, after which
// nothing is written.
int sbPmGpioSet(Backend& hw, unsigned int line, bool high);

}  // namespace Hw
}  // namespace Hal

#endif
