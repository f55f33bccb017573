#ifndef HAL_DEV_CPUDIE_H
#define HAL_DEV_CPUDIE_H

#include <vector>

namespace Hal {

// One processor package and the logical processors it holds.
struct CpuDie {
    unsigned id = 0;
    std::vector<unsigned short> cpus;
};

}  // namespace Hal

#endif
