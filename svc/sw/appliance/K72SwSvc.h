#ifndef HAL_SVC_SW_K72SWSVC_H
#define HAL_SVC_SW_K72SWSVC_H

#include "svc/sw/appliance/BaseQuovSwSvc.h"

namespace Hal {

// Platform K72: more front ports on both chips, the links unchanged.
class K72SwSvc : public BaseQuovSwSvc {
public:
    K72SwSvc();
    ~K72SwSvc() override;

protected:
    void mod5600();
    void mod5680();
};

}  // namespace Hal

#endif
