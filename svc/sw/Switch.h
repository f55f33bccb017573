#ifndef HAL_SVC_SW_SWITCH_H
#define HAL_SVC_SW_SWITCH_H

#include <cstdint>
#include <map>
#include <string>

#include "svc/sw/Intfc.h"
#include "svc/sw/SwitchName.h"

namespace Hal {

// One switch and its interfaces, keyed by interface name.
struct Switch {
    SwitchName name = SW_NONE;
    uint32_t fabric = 0;
    uint16_t modid = 0;
    std::map<std::string, Intfc> intfcs;
};

}  // namespace Hal

#endif
