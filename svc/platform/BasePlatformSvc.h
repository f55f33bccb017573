#ifndef HAL_SVC_PLATFORM_BASEPLATFORMSVC_H
#define HAL_SVC_PLATFORM_BASEPLATFORMSVC_H

#include "svc/platform/PlatformSvc.h"

namespace Hal {

// The service of a platform whose identity is not known yet (before board
// detection has named the board): every operation answers "nothing known",
// the two records come back as the caller made them and the slot is 0.
class BasePlatformSvc : public PlatformSvc {
public:
    BasePlatformSvc() = default;
    ~BasePlatformSvc() override;
    uint16_t getChassisSlotId() override;
    void getMacInfo(MacInfo& out) override;
    void getPlatformLimit(PlatformLimit& out) override;
};

}  // namespace Hal

#endif
