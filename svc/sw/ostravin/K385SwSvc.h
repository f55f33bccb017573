#ifndef HAL_SVC_SW_K385SWSVC_H
#define HAL_SVC_SW_K385SWSVC_H

#include "svc/sw/ostravin/OstravinSwSvc.h"

namespace Hal {

// Platform K385: twenty-four ports of unit 1, six of unit 2 that each
// overlay four of them (a bundle each, sharing the first one's chip port),
// and two bridge FPGAs on three HiGig ports each.
class K385SwSvc : public OstravinSwSvc {
public:
    K385SwSvc();
    ~K385SwSvc() override;
};

}  // namespace Hal

#endif
