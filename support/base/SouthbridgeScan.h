#ifndef HAL_BASE_SOUTHBRIDGESCAN_H
#define HAL_BASE_SOUTHBRIDGESCAN_H

#include "base/HwBackend.h"

namespace Hal {
namespace Hw {

// The parallel-port boards' southbridge (vendor 0x1022, device 0x746B) holds
// the general-purpose bytes that switch the port between its devices in its
// system-management I/O space (function 3). Scans function 3 of devices 0 to
// 31 on buses 0 to 5 by configuration cycles on 0xCF8 and 0xCFC through `hw`
// and gives the I/O base (bits 15-8 of offset 0x58) of the first such function
// whose space is enabled (bit 7 of offset 0x41); a function with its space
// off is passed over. False when none is found. The caller holds the port
// privilege (iopl).
bool findSouthbridgeSmBase(Backend& hw, unsigned int& base);

}  // namespace Hw
}  // namespace Hal

#endif
