#ifndef HAL_SVC_SW_BLADEHOSTNIC_H
#define HAL_SVC_SW_BLADEHOSTNIC_H

#include <cstdint>

#include "svc/sw/SwModelRows.h"

namespace Hal {

// Function `func` of the chassis blade's two-function host network device:
// 0 is "nicmgmt", 1 the NIC towards the management backplane.
constexpr NicRow bladeHostNic(char const* name, uint32_t func) {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    return {name, 4, 3, func, 0x0200, 0x14e4, 0x1648, 0x10, 0, 1};
}

}  // namespace Hal

#endif
