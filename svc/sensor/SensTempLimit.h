#ifndef HAL_SVC_SENSOR_SENSTEMPLIMIT_H
#define HAL_SVC_SENSOR_SENSTEMPLIMIT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "svc/sensor/SensorSvc.h"

namespace Hal {

// One temperature entry of a platform as its service reports it: where the
// sensor sits and its limits in degrees Celsius.
struct SensTempLimit {
    char const* location;
    uint32_t lo_limit;
    uint32_t hi_limit;
};

// Writes the limits of `rows` into the entries of `temps`, position by
// position, as far as both go; the other fields stay.
inline void applyTempLimits(std::vector<SensorSvc::TempStatus>& temps, SensTempLimit const* rows,
                            size_t count) {
    for (size_t i = 0; i < temps.size() && i < count; ++i) {
        temps[i].lo_limit = rows[i].lo_limit;
        temps[i].hi_limit = rows[i].hi_limit;
    }
}

}  // namespace Hal

#endif
