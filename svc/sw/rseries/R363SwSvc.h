#ifndef HAL_SVC_SW_R363SWSVC_H
#define HAL_SVC_SW_R363SWSVC_H

#include "svc/sw/appliance/PendraxSwSvc.h"

namespace Hal {

// Platform R363: the Pendrax base with a 5695 chip of four front copper
// ports.
class R363SwSvc : public PendraxSwSvc {
public:
    R363SwSvc();
    ~R363SwSvc() override;

protected:
    void add5695();
};

}  // namespace Hal

#endif
