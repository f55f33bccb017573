#ifndef HAL_SVC_SW_MGMTPORTROW_H
#define HAL_SVC_SW_MGMTPORTROW_H

#include <cstdint>

#include "svc/sw/Intfc.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

// The boards with a lights-out processor carry a management switch whose
// ports are the host's management NICs, all alike but for their names and
// whether the microkernel hides them (every one but "mgmt").
constexpr IfRow mgmtSwitchPort(char const* name, char const* peer, char const* device, uint8_t hidden) {
    // clang-format off
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    return {name, peer, device, 0, hidden, 0, 0, 2, 3, Intfc::OWNER_MGMT_SWITCH, Intfc::ROLE_PORT,
            0, 0, 0, 0, 0};
    // clang-format on
}

// A management NIC that is no PCI function of the host (it sits behind the
// management switch): its record names it and nothing else.
constexpr NicRow unlistedMgmtNic(char const* name) {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    return {name, 0, 0, 0, 0x0200, 0, 0, 0, 0, Intfc::OWNER_MGMT_SWITCH};
}

}  // namespace Hal

#endif
