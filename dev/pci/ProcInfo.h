#ifndef HAL_DEV_PROCINFO_H
#define HAL_DEV_PROCINFO_H

#include <istream>
#include <map>
#include <vector>

#include "dev/pci/CpuDie.h"
#include "dev/sys/HwVerInfo.h"
#include "dev/pci/ProcErr.h"

namespace Hal {

// Facts about the host's processors from the kernel's processor list, and
// the microkernel instance count from the module-provisioning file. Holds no
// state; every call reads its file anew. Each reader has a form over a text
// already open, which the file forms use.
class ProcInfo {
public:
    // The number of logical processors. Throws CpuInfoErr.
    static int getNumCpus();
    static int getNumCpus(std::istream& cpuinfo);

    // The microkernel instance count; 0 when the file does not name it or
    // cannot be opened (logged).
    static int getNumPmxs();
    static int getNumPmxs(std::istream& quasp);

    // Adds the processors to `dies`, grouped by package (or one die per
    // processor when the kernel prints no package ids), and returns the
    // number of dies. The map is not cleared first. Throws CpuInfoErr.
    static unsigned getCpuDies(std::map<int, CpuDie>& dies);
    static unsigned getCpuDies(std::istream& cpuinfo, std::map<int, CpuDie>& dies);

    // Appends the hardware-version record of the processors, described from
    // the first processor's block. Throws CpuInfoErr.
    static void getCpuInfo(std::vector<HwVerInfo::Device>& devices);
    static void getCpuInfo(std::istream& cpuinfo, std::vector<HwVerInfo::Device>& devices);
};

}  // namespace Hal

#endif
