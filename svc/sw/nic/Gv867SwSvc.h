#ifndef HAL_SVC_SW_GV867SWSVC_H
#define HAL_SVC_SW_GV867SWSVC_H

#include "svc/sw/nic/NicApplianceBaseSwSvc.h"

namespace Hal {

// Platform R92: no switch chip; four NICs of one kind, each alone on its bus.
class Gv867SwSvc : public NicApplianceBaseSwSvc {
public:
    Gv867SwSvc();
    ~Gv867SwSvc() override;
};

}  // namespace Hal

#endif
