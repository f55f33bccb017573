#ifndef HAL_SVC_SW_CHASSISMODID_H
#define HAL_SVC_SW_CHASSISMODID_H

#include <cstdint>

namespace Hal {

// The chassis-wide module id of a switch of the blade in `slot` (from 1):
// each slot owns `perSlot` ids, so a blade in slot 1 keeps its own. Module id
// 0 (none) and slot 0 (slot unknown) are never shifted; the sum wraps to 16
// bits.
constexpr uint16_t chassisModid(uint16_t slot, uint16_t modid, uint32_t perSlot) {
    return slot == 0 || modid == 0 ? modid : static_cast<uint16_t>(modid + (uint32_t(slot) - 1) * perSlot);
}

}  // namespace Hal

#endif
