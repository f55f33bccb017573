#ifndef HAL_SVC_PLATFORM_ZEMBAL2PLATFORMSVC_H
#define HAL_SVC_PLATFORM_ZEMBAL2PLATFORMSVC_H

#include <cstdint>

#include "svc/platform/VoltranePlatformSvc.h"

namespace Hal {

// The chassis blades that own four consecutive TRQ module ids by slot: the
// egress module id is the first of them, the module id the last.
class Zembal2PlatformSvc : public VoltranePlatformSvc {
public:
    Zembal2PlatformSvc();
    explicit Zembal2PlatformSvc(VoltraneDevices const& devices);
    ~Zembal2PlatformSvc() override;

    void getBiosRev(std::string& out) override;
    uint16_t getTrqModId() override;
    uint16_t getTrqEgressModId() override;
};

}  // namespace Hal

#endif
