#ifndef HAL_CORE_NULLPLATFORMSVC_H
#define HAL_CORE_NULLPLATFORMSVC_H

#include "svc/platform/PlatformSvc.h"

namespace Hal {

// The platform service of a platform that has none. It does not know its
// slot, so slot-qualified names cannot be formed on it.
class NullPlatformSvc : public PlatformSvc {
public:
    NullPlatformSvc() = default;
    ~NullPlatformSvc() override;
    uint16_t getChassisSlotId() override;
    void getMacInfo(MacInfo& out) override;
    void getPlatformLimit(PlatformLimit& out) override;
};

}  // namespace Hal

#endif
