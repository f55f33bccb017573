#ifndef HAL_SVC_SW_OSTRAVINPORTROWS_H
#define HAL_SVC_SW_OSTRAVINPORTROWS_H

#include <cstdint>

#include "svc/sw/ChipPortRows.h"

namespace Hal {

// The interfaces of the Ostravin board's BCM56843 switch chip, by kind.
namespace OstravinPorts {

constexpr char kChip[] = "56843";

// A HiGig port towards a bridge FPGA.
constexpr IfRow higig(char const* name, uint16_t chipPort) {
    return ChipPorts::higig(kChip, name, chipPort);
}
// The port "9.1".
constexpr IfRow port9(uint16_t chipPort) {
    return ChipPorts::port9(kChip, chipPort);
}
// A front-panel port of unit 1 (speed class 4).
constexpr IfRow front1(char const* name, uint16_t chipPort) {
    return ChipPorts::front1(kChip, name, chipPort);
}
// A front-panel port of unit 2 (speed class 8).
constexpr IfRow front2(char const* name, uint16_t chipPort) {
    return ChipPorts::front2(kChip, name, chipPort);
}

}  // namespace OstravinPorts

}  // namespace Hal

#endif
