#ifndef HAL_SVC_SW_GV279SWSVC_H
#define HAL_SVC_SW_GV279SWSVC_H

#include "svc/sw/nic/NicApplianceBaseSwSvc.h"

namespace Hal {

// Platform M612: no switch chip; four dual-port NICs, the management port
// sharing the first with "nic1.1", unit 2 on the last two.
class Gv279SwSvc : public NicApplianceBaseSwSvc {
public:
    Gv279SwSvc();
    ~Gv279SwSvc() override;
};

}  // namespace Hal

#endif
