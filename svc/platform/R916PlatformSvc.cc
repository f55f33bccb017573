/*
 * The chassis-file service for BOARD_R916, adding only a BIOS revision that biosRevOnce reads once
 * and then serves from biosRev.
 */
#include "svc/platform/R916PlatformSvc.h"

#include "svc/platform/PlatformBiosRules.h"

namespace Hal {

R916PlatformSvc::R916PlatformSvc(ClusterDev& chassis, NetLnkSock& net)
    : ChassisFilePlatformSvc<PlatformSvc>(BOARD_R916, chassis, &net) {}

R916PlatformSvc::~R916PlatformSvc() = default;

void R916PlatformSvc::getBiosRev(std::string& out) {
    biosRevOnce(biosRev, out, false);
}

}  // namespace Hal
