#ifndef HAL_SVC_SW_R728SWSVC_H
#define HAL_SVC_SW_R728SWSVC_H

#include "svc/sw/appliance/PendraxSwSvc.h"

namespace Hal {

// Platform R728: the Pendrax base with a 5695 chip of eight front copper
// ports.
class R728SwSvc : public PendraxSwSvc {
public:
    R728SwSvc();
    ~R728SwSvc() override;

protected:
    void add5695();
};

}  // namespace Hal

#endif
