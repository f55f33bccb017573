#include "svc/platform/R916PlatformSvc.h"

namespace Hal {

R916PlatformSvc::R916PlatformSvc(ClusterDev& chassis, NetLnkSock& net)
    : ChassisFilePlatformSvc<PlatformSvc>(BOARD_R916, chassis, &net) {}

R916PlatformSvc::~R916PlatformSvc() = default;

}  // namespace Hal
