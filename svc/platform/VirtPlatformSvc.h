#ifndef HAL_SVC_PLATFORM_VIRTPLATFORMSVC_H
#define HAL_SVC_PLATFORM_VIRTPLATFORMSVC_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "svc/platform/ServerPlatformSvc.h"

namespace Hal {

// The platform service of the virtual appliance. Its interfaces take the
// addresses of the kernel links of the same names, found once when the
// service is made; each address is handed out once for the life of the
// process. eth0's address belongs to the management interface only.
class VirtPlatformSvc : public ServerPlatformSvc {
public:
    explicit VirtPlatformSvc(ClusterDev& chassis = clusterDevInstance(), NetLnkSock& net = NetLnkSock::instance());
    ~VirtPlatformSvc() override;

    // Enters `mac` for `ifName`; a name already known gets the new address
    // and keeps whether it was handed out. Empty names or addresses are
    // ignored.
    void addAvailMac(std::string& ifName, std::vector<uint8_t>& mac) override;
    void nextAvailMac(const std::string& ifName, std::string& adminIfName, std::vector<uint8_t>& out) override;
    void assignIfcMac(Intfc& ifc, uint16_t slot, uint16_t logicPort, std::string& adminIfName,
                      std::vector<uint8_t>& mac) override;

    // The pool's address for `ifName`, handed out or not. The virtual
    // findIfMac keeps its default (no caller asks it).
    void findIfMac(const std::string& ifName, std::vector<uint8_t>& out);
    using PlatformSvc::findIfMac;

private:
    std::map<std::string, IfMac> pool;
};

}  // namespace Hal

#endif
