#ifndef HAL_SVC_PLATFORM_JUSKHOSTPLATFORMSVC_H
#define HAL_SVC_PLATFORM_JUSKHOSTPLATFORMSVC_H

#include <cstdint>
#include <vector>

#include "dev/sys/ClusterDev.h"
#include "svc/platform/ChassisFilePlatformSvc.h"

namespace Hal {

// The platform service of the Jusk appliances. Their base MAC address is
// handed in by the host (setBaseMac) rather than read, and so are the probe
// bits: until set, the chassis-based rule gives no address and the bits are 0.
class JuskHostPlatformSvc : public ChassisFilePlatformSvc<NullPlatformSvc> {
public:
    explicit JuskHostPlatformSvc(ClusterDev& chassis = clusterDevInstance());
    ~JuskHostPlatformSvc() override;

    void setBaseMac(std::vector<uint8_t>& mac) override;
    void getBaseMac(std::vector<uint8_t>& out) override;
    uint32_t probeBits() override;
    void probeBits(uint32_t bits) override;
    // The BIOS-area text, kept once read.
    void getBiosRev(std::string& out) override;

private:
    std::vector<uint8_t> baseMac;
    uint32_t bits = 0;
    std::string biosRev;
};

}  // namespace Hal

#endif
