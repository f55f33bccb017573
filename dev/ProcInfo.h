#ifndef HAL_DEV_PROCINFO_H
#define HAL_DEV_PROCINFO_H

#include <map>

#include "dev/CpuDie.h"

namespace Hal {

// Facts about the host's processors from the kernel's processor list. Holds
// no state; every call reads the list anew.
class ProcInfo {
public:
    // Adds the processors to `dies`, grouped by package (or one die per
    // processor when the kernel prints no package ids), and returns the
    // number of dies. The map is not cleared first. Throws CpuInfoErr.
    static unsigned getCpuDies(std::map<int, CpuDie>& dies);
};

}  // namespace Hal

#endif
