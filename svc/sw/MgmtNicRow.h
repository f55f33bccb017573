#ifndef HAL_SVC_SW_MGMTNICROW_H
#define HAL_SVC_SW_MGMTNICROW_H

#include <cstdint>

#include "svc/sw/Intfc.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

// The management switch of a board without the management-switch base is the
// management NIC alone, seen as "mgmt"; boards differ only in its media type
// and speed.
constexpr IfRow mgmtNicRow(uint32_t mediaType, uint32_t speed) {
    // clang-format off
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    return {"mgmt", "mgmt", "nicmgmt", 0, 0, 0, 0, mediaType, speed, Intfc::OWNER_MGMT_SWITCH, Intfc::ROLE_PORT,
            0, 0, 0, 0, 0};
    // clang-format on
}

}  // namespace Hal

#endif
