#ifndef HAL_SVC_SW_GV836SWSVC_H
#define HAL_SVC_SW_GV836SWSVC_H

#include "svc/sw/nic/NicApplianceBaseSwSvc.h"

namespace Hal {

// Platform K67: no switch chip. The management NIC is of another kind, and
// "nic1.2" and "nic1.3" are the two functions of one dual-port NIC of another
// maker.
class Gv836SwSvc : public NicApplianceBaseSwSvc {
public:
    Gv836SwSvc();
    ~Gv836SwSvc() override;
};

}  // namespace Hal

#endif
