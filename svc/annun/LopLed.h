#ifndef HAL_SVC_ANNUN_LOPLED_H
#define HAL_SVC_ANNUN_LOPLED_H

#include <cstdint>
#include <vector>

#include "svc/annun/LedColor.h"

namespace Hal {
namespace LopLed {

// The 3 data bytes of the lights-out processor's LED objects: mode (1 off,
// 2 steady, 4 blinking), colour code (1 red, 2 green, 4 amber, 0xFF none)
// and level (100 lit, 0 off).

// The set data for `color`, blinking when `blink` is not 0; off ignores
// `blink`. False, and `data` untouched, for a colour outside 0 to 3.
bool setData(uint32_t color, uint32_t blink, std::vector<uint8_t>& data);

// Takes a get reply (the 10-byte head and the data, 13 bytes in all) of
// object `objId` from node `node` into `color` and `blink`. Returns null, or
// the fault's detail ("bad packet size.", "wrong slot", "wrong obj id",
// "Wrong action") after writing what was decoded before the fault. A colour
// code it does not know leaves `color` as it was.
char const* decodeReply(std::vector<uint8_t> const& reply, uint8_t node, uint16_t objId, LedColor& color,
                        uint32_t& blink);

}  // namespace LopLed
}  // namespace Hal

#endif
