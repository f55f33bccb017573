#ifndef HAL_DEV_LOPCPLDSTAT_H
#define HAL_DEV_LOPCPLDSTAT_H

#include <cstdint>

namespace Hal {

// One CPLD register read through the lights-out processor.
struct LopCpldStat {
    uint8_t offset = 0;
    char name[256] = {};
    uint8_t value = 0;
};

}  // namespace Hal

#endif
