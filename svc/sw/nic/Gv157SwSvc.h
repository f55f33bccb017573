#ifndef HAL_SVC_SW_GV157SWSVC_H
#define HAL_SVC_SW_GV157SWSVC_H

#include "svc/sw/nic/NicApplianceBaseSwSvc.h"

namespace Hal {

// Platform K612: no switch chip; two dual-port NICs, the management port
// sharing the first with "nic1.1".
class Gv157SwSvc : public NicApplianceBaseSwSvc {
public:
    Gv157SwSvc();
    ~Gv157SwSvc() override;
};

}  // namespace Hal

#endif
