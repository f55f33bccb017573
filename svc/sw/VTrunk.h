#ifndef HAL_SVC_SW_VTRUNK_H
#define HAL_SVC_SW_VTRUNK_H

#include <cstdint>
#include <string>
#include <vector>

#include "svc/sw/VTrunkMbr.h"

namespace Hal {

// A virtual trunk, keyed by its name.
struct VTrunk {
    std::vector<VTrunkMbr> members;
    uint16_t id = 0;
    std::string name;
    uint16_t vlan = 0;
    uint32_t mode = 0;
    uint16_t param2 = 0;
    uint16_t param3 = 0;
};

}  // namespace Hal

#endif
