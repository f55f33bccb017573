#ifndef HAL_SVC_SW_OSTRAVINPORTROWS_H
#define HAL_SVC_SW_OSTRAVINPORTROWS_H

#include <cstdint>

#include "svc/sw/Intfc.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

// The interfaces of the Ostravin board's BCM56843 switch chip, by kind. All
// name the chip's NIC record and the first HiGig port as their peer.
// Columns: name, peer, device, chipPort, hidden, primary, portIndex,
// mediaType, speed, owner, role, zivo, zivoAccel, comboPort, frontPanel,
// portFlag, mtu, altSpeed.
namespace OstravinPorts {

// clang-format off
// A HiGig port towards a bridge FPGA.
constexpr IfRow higig(char const* name, uint16_t chipPort) {
    return {name, "4.1", "56843", chipPort, 1, 0, 0, 22, 6, Intfc::OWNER_SWITCH, Intfc::ROLE_3, 0, 0, 0, 0, 0,
            9400, 6};
}
// The port "9.1".
constexpr IfRow port9(uint16_t chipPort) {
    return {"9.1", "4.1", "56843", chipPort, 1, 0, 0, 1, 3, Intfc::OWNER_SWITCH, Intfc::ROLE_3, 0, 0, 0, 0, 0, 9400};
}
// A front-panel port of unit 1 (speed class 4).
constexpr IfRow front1(char const* name, uint16_t chipPort) {
    return {name, "4.1", "56843", chipPort, 0, 0, 0, 19, 4, Intfc::OWNER_SWITCH, Intfc::ROLE_3, 0, 0, 0, 1, 1, 9198};
}
// A front-panel port of unit 2 (speed class 8).
constexpr IfRow front2(char const* name, uint16_t chipPort) {
    return {name, "4.1", "56843", chipPort, 0, 0, 0, 21, 8, Intfc::OWNER_SWITCH, Intfc::ROLE_3, 0, 0, 0, 1, 1, 9198};
}
// clang-format on

}  // namespace OstravinPorts

}  // namespace Hal

#endif
