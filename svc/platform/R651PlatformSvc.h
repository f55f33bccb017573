#ifndef HAL_SVC_PLATFORM_R651PLATFORMSVC_H
#define HAL_SVC_PLATFORM_R651PLATFORMSVC_H

#include "svc/platform/PendraxPlatformSvc.h"

namespace Hal {

// The platform service of the R651 appliance: the Pendrax service on a CPLD
// whose status block is five registers longer, with more causes and the
// DC power rails in registers 12 and 13.
class R651PlatformSvc : public PendraxPlatformSvc {
public:
    explicit R651PlatformSvc(ClusterDev& chassis = clusterDevInstance(),
                             NetLnkSock& net = NetLnkSock::instance());
    ~R651PlatformSvc() override;
};

}  // namespace Hal

#endif
