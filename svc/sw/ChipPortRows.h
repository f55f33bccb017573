#ifndef HAL_SVC_SW_CHIPPORTROWS_H
#define HAL_SVC_SW_CHIPPORTROWS_H

#include <cstdint>

#include "svc/sw/Intfc.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

// The interfaces of the newer switch chips (the 56843 of the Ostravin board,
// the 56844 of the Q274 blade), by kind: the same ports on every chip but
// for the chip's name, which is the device of all of them. All name the
// chip's first HiGig port as their peer.
// Columns: name, peer, device, chipPort, hidden, primary, portIndex,
// mediaType, speed, owner, role, zivo, zivoAccel, comboPort, frontPanel,
// portFlag, mtu, altSpeed.
namespace ChipPorts {

// clang-format off
// A HiGig port (media 22), towards a bridge FPGA at speed class 6 or
// towards another chip at 8; its second speed is the same.
constexpr IfRow higig(char const* chip, char const* name, uint16_t chipPort, uint32_t speed = 6) {
    return {name, "4.1", chip, chipPort, 1, 0, 0, 22, speed, Intfc::OWNER_SWITCH, Intfc::ROLE_3, 0, 0, 0, 0, 0,
            9400, speed};
}
// The 1 Gb/s port "9.1".
constexpr IfRow port9(char const* chip, uint16_t chipPort) {
    return {"9.1", "4.1", chip, chipPort, 1, 0, 0, 1, 3, Intfc::OWNER_SWITCH, Intfc::ROLE_3, 0, 0, 0, 0, 0, 9400};
}
// A front-panel port of unit 1 (speed class 4).
constexpr IfRow front1(char const* chip, char const* name, uint16_t chipPort) {
    return {name, "4.1", chip, chipPort, 0, 0, 0, 19, 4, Intfc::OWNER_SWITCH, Intfc::ROLE_3, 0, 0, 0, 1, 1, 9198};
}
// A front-panel port of unit 2 (speed class 8).
constexpr IfRow front2(char const* chip, char const* name, uint16_t chipPort) {
    return {name, "4.1", chip, chipPort, 0, 0, 0, 21, 8, Intfc::OWNER_SWITCH, Intfc::ROLE_3, 0, 0, 0, 1, 1, 9198};
}
// clang-format on

}  // namespace ChipPorts

}  // namespace Hal

#endif
