#ifndef HAL_SVC_SW_SWEDGE_H
#define HAL_SVC_SW_SWEDGE_H

#include <cstdint>
#include <string>

#include "svc/sw/SwSvc.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// One link between two interfaces, keyed by its local interface.
struct SwEdge {
    SwSvc::SwType type = SwSvc::EDGE_PLAIN;
    std::string localIf;
    SwitchName localSw = SW_NONE;
    uint8_t localSlot = 0;
    std::string remoteIf;
    SwitchName remoteSw = SW_NONE;
    uint8_t remoteSlot = 0;
    uint8_t shadow = 0;
};

}  // namespace Hal

#endif
