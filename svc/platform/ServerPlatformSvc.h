/*
 * Declares the plain server service, which adds only its board constant to the chassis-file base.
 */
#ifndef HAL_SVC_PLATFORM_SERVERPLATFORMSVC_H
#define HAL_SVC_PLATFORM_SERVERPLATFORMSVC_H

#include "dev/sys/ClusterDev.h"
#include "dev/net/NetLnkSock.h"
#include "svc/platform/ChassisFilePlatformSvc.h"

namespace Hal {

// The platform service of plain server platforms.
class ServerPlatformSvc : public ChassisFilePlatformSvc<PlatformSvc> {
public:
    // Defaults to the process-wide cluster device and netlink socket.
    explicit ServerPlatformSvc(ClusterDev& chassis = clusterDevInstance(), NetLnkSock& net = NetLnkSock::instance());
    ~ServerPlatformSvc() override;
};

}  // namespace Hal

#endif
