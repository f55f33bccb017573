// Defaults of the platform service that read device-layer facts.

#include <map>
#include <memory>

#include "dev/port/CMOSDev.h"
#include "dev/pci/ProcInfo.h"
#include "svc/platform/PlatformBiosRules.h"
#include "svc/platform/PlatformSvc.h"

namespace Hal {

int PlatformSvc::getCpuDies(std::map<int, CpuDie>& dies) {
    return static_cast<int>(ProcInfo::getCpuDies(dies));
}

void PlatformSvc::logBiosInfo(std::map<unsigned char, BiosCounter>& counters, std::unique_ptr<CMOSDev>& cmos,
                              int indexPort, int dataPort) {
    // The build is asked first, also for an empty table: its reader's
    // errors leave before any port is touched.
    uint16_t build = getBiosBuild();
    walkBiosCounters(counters, *cmos, indexPort, dataPort, build);
}

}  // namespace Hal
