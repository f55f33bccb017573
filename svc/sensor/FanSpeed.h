#ifndef HAL_SVC_SENSOR_FANSPEED_H
#define HAL_SVC_SENSOR_FANSPEED_H

#include <cstdint>

namespace Hal {

// Revolutions per minute from a monitor's tachometer count, where the count
// is taken `multiplier` times (the fan divisor, times the poles where the
// board counts them). A count of 0 or 255 means the fan stands or the count
// overflowed: 0.
inline uint32_t tachRpm(unsigned count, unsigned multiplier) {
    if (count == 0 || count == 0xFF || multiplier == 0) {
        return 0;
    }
    return 1350000u / (count * multiplier);
}

}  // namespace Hal

#endif
