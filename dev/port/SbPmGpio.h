#ifndef HAL_DEV_SBPMGPIO_H
#define HAL_DEV_SBPMGPIO_H

#include "base/HwBackend.h"

namespace Hal {

// The southbridge's power-management index and data ports.
constexpr unsigned int kSbPmIndexPort = 0xCD6;
constexpr unsigned int kSbPmDataPort = 0xCD7;

// Drives general-purpose output `line` (0 to 15) of the southbridge high or
// low through its power-management register 0x45: select the register, put
// the line number and level into it beside the two bits it keeps (7 and 0),
// then write it again with the strobe bit 5 set. The chip needs 50 ms after
// each step; the waits go through Hal::Time.
//
// The caller holds the I/O privilege and keeps other users of the two ports
// away meanwhile. Returns 0, or the errno value of the first port access that
// failed; nothing after it is written.
int setSbPmGpio(Hw::Backend& hw, unsigned line, bool high);

}  // namespace Hal

#endif
