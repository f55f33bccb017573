// Defaults of the platform service that read device-layer facts.

#include <map>
#include <memory>

#include "core/SvcErr.h"
#include "dev/ProcInfo.h"
#include "svc/platform/PlatformSvc.h"

namespace Hal {

int PlatformSvc::getCpuDies(std::map<int, CpuDie>& dies) {
    return static_cast<int>(ProcInfo::getCpuDies(dies));
}

// CMOS port access is not part of this library yet; until it is, the default
// reports the walk as unsupported rather than pretending the counters are 0.
void PlatformSvc::logBiosInfo(std::map<unsigned char, BiosCounter>& /*counters*/,
                              std::unique_ptr<CMOSDev>& /*cmos*/, int /*indexPort*/, int /*dataPort*/) {
    throw NoSuchSvcErr(
        "virtual void Hal::PlatformSvc::logBiosInfo(std::map<unsigned char, Hal::PlatformSvc::BiosCounter>&, "
        "std::unique_ptr<Hal::CMOSDev>&, int, int)");
}

}  // namespace Hal
