#ifndef HAL_SVC_SW_K665SWSVC_H
#define HAL_SVC_SW_K665SWSVC_H

#include "svc/sw/ostravin/OstravinSwSvc.h"

namespace Hal {

// Platform K665: sixteen ports of unit 1, two of unit 2 with chip ports of
// their own, and one bridge FPGA on three HiGig ports.
class K665SwSvc : public OstravinSwSvc {
public:
    K665SwSvc();
    ~K665SwSvc() override;
};

}  // namespace Hal

#endif
