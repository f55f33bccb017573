#ifndef HAL_SVC_SW_VTRUNKMBR_H
#define HAL_SVC_SW_VTRUNKMBR_H

#include <cstdint>
#include <string>

namespace Hal {

// One member interface of a virtual trunk.
struct VTrunkMbr {
    std::string name;
    uint8_t master = 0;
    uint8_t flag = 0;
};

}  // namespace Hal

#endif
