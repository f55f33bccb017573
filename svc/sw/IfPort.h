#ifndef HAL_SVC_SW_IFPORT_H
#define HAL_SVC_SW_IFPORT_H

#include <cstdint>

namespace Hal {

// One row of a static port table.
struct IfPort {
    char const* ifname;
    uint32_t chipPort;
};

}  // namespace Hal

#endif
