#ifndef HAL_SVC_ANNUN_HDLEDNUM_H
#define HAL_SVC_ANNUN_HDLEDNUM_H

#include <cstdint>

namespace Hal {

// Which LED of a disk bay.
enum HdLedNum : uint32_t { HD_LED_ACTIVITY = 0, HD_LED_LOCATE = 1, HD_LED_FAULT = 2 };

}  // namespace Hal

#endif
