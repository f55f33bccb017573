/*
 * Colour codes of the annunciator LED calls, zero meaning off.
 */
#ifndef HAL_SVC_ANNUN_LEDCOLOR_H
#define HAL_SVC_ANNUN_LEDCOLOR_H

#include <cstdint>

namespace Hal {

enum LedColor : uint32_t { LED_OFF = 0, LED_GREEN = 1, LED_AMBER = 2, LED_RED = 3 };

}  // namespace Hal

#endif
