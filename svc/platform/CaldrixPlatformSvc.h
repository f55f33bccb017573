#ifndef HAL_SVC_PLATFORM_CALDRIXPLATFORMSVC_H
#define HAL_SVC_PLATFORM_CALDRIXPLATFORMSVC_H

#include "dev/sys/ClusterDev.h"
#include "dev/net/NetLnkSock.h"
#include "svc/platform/I2cCpldPlatformSvc.h"

namespace Hal {

// The platform service of the K586, K651 and K916 appliances.
class CaldrixPlatformSvc : public I2cCpldPlatformSvc {
public:
    explicit CaldrixPlatformSvc(ClusterDev& chassis = clusterDevInstance(),
                                NetLnkSock& net = NetLnkSock::instance());
    ~CaldrixPlatformSvc() override;
};

}  // namespace Hal

#endif
