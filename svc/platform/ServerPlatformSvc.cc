/*
 * The plain server service: the chassis-file base built for BOARD_SERVER, with nothing overridden.
 */
#include "svc/platform/ServerPlatformSvc.h"

namespace Hal {

ServerPlatformSvc::ServerPlatformSvc(ClusterDev& chassis, NetLnkSock& net)
    : ChassisFilePlatformSvc<PlatformSvc>(BOARD_SERVER, chassis, &net) {}

ServerPlatformSvc::~ServerPlatformSvc() = default;

}  // namespace Hal
