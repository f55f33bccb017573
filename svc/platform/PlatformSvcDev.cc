// Defaults of the platform service that read device-layer facts.

#include <map>
#include <memory>

#include "core/SvcErr.h"
#include "svc/platform/PlatformSvc.h"

namespace Hal {

// The processor inventory is not part of this library yet; until it is, the
// default reports the operation as unsupported rather than an empty answer.
int PlatformSvc::getCpuDies(std::map<int, CpuDie>& /*dies*/) {
    throw NoSuchSvcErr("virtual int Hal::PlatformSvc::getCpuDies(std::map<int, Hal::CpuDie>&)");
}

// CMOS port access is not part of this library yet; see getCpuDies.
void PlatformSvc::logBiosInfo(std::map<unsigned char, BiosCounter>& /*counters*/,
                              std::unique_ptr<CMOSDev>& /*cmos*/, int /*indexPort*/, int /*dataPort*/) {
    throw NoSuchSvcErr(
        "virtual void Hal::PlatformSvc::logBiosInfo(std::map<unsigned char, Hal::PlatformSvc::BiosCounter>&, "
        "std::unique_ptr<Hal::CMOSDev>&, int, int)");
}

}  // namespace Hal
