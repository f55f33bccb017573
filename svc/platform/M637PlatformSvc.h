#ifndef HAL_SVC_PLATFORM_M637PLATFORMSVC_H
#define HAL_SVC_PLATFORM_M637PLATFORMSVC_H

#include "dev/sys/ClusterDev.h"
#include "dev/net/NetLnkSock.h"
#include "svc/platform/I2cCpldPlatformSvc.h"

namespace Hal {

// The platform service of the M637, M363 and M728 appliances.
class M637PlatformSvc : public I2cCpldPlatformSvc {
public:
    explicit M637PlatformSvc(ClusterDev& chassis = clusterDevInstance(),
                             NetLnkSock& net = NetLnkSock::instance());
    ~M637PlatformSvc() override;
};

}  // namespace Hal

#endif
