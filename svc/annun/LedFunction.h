#ifndef HAL_SVC_ANNUN_LEDFUNCTION_H
#define HAL_SVC_ANNUN_LEDFUNCTION_H

#include <cstdint>

namespace Hal {

// Which front-panel LED. Platforms that accept LED_STATUS_ALT drive the
// status LED with it.
enum LedFunction : uint32_t {
    LED_STATUS = 0,
    LED_STATUS_ALT = 1,
    LED_ALARM = 2,
    LED_PRIMARY = 3,
    LED_SECONDARY = 4
};

}  // namespace Hal

#endif
