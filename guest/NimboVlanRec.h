#ifndef HAL_GUEST_NIMBOVLANREC_H
#define HAL_GUEST_NIMBOVLANREC_H

#include <cstdint>
#include <string>

namespace Hal {

// One VLAN that the host hands to a virtual guest.
struct NimboVlanRec {
    std::string name;
    uint16_t tag = 0;
};

}  // namespace Hal

#endif
