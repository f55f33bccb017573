#ifndef HAL_SVC_SW_PCILOC_H
#define HAL_SVC_SW_PCILOC_H

#include <cstdint>

namespace Hal {

// A PCI location.
struct PciLoc {
    uint32_t bus = 0;
    uint32_t device = 0;
    uint32_t function = 0;
};

}  // namespace Hal

#endif
