#ifndef HAL_SVC_PLATFORM_R916PLATFORMSVC_H
#define HAL_SVC_PLATFORM_R916PLATFORMSVC_H

#include <string>

#include "dev/sys/ClusterDev.h"
#include "dev/net/NetLnkSock.h"
#include "svc/platform/ChassisFilePlatformSvc.h"

namespace Hal {

// The platform service of the R916 appliance.
class R916PlatformSvc : public ChassisFilePlatformSvc<PlatformSvc> {
public:
    explicit R916PlatformSvc(ClusterDev& chassis = clusterDevInstance(), NetLnkSock& net = NetLnkSock::instance());
    ~R916PlatformSvc() override;
    // The BIOS-area text, kept once read.
    void getBiosRev(std::string& out) override;

private:
    std::string biosRev;
};

}  // namespace Hal

#endif
