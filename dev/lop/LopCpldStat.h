#ifndef HAL_DEV_LOPCPLDSTAT_H
#define HAL_DEV_LOPCPLDSTAT_H

#include <cstdint>

namespace Hal {

// One CPLD register read through the lights-out processor: also the row of
// the CPLD statistics table, whose columns carry the field names.
struct LopCpldStat {
    uint8_t offset = 0;
    char regname[256] = {};
    uint8_t val = 0;
};

static_assert(sizeof(LopCpldStat) == 258, "CPLD statistics row");

}  // namespace Hal

#endif
