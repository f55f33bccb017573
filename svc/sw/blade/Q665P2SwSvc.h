#ifndef HAL_SVC_SW_Q665P2SWSVC_H
#define HAL_SVC_SW_Q665P2SWSVC_H

#include "svc/sw/blade/Q665SwSvc.h"

namespace Hal {

// The Q665P2 blade: the Q665 model whose 56822 runs its ports towards the
// mezzanine (unit 5) one speed class lower. Everything else is the Q665's.
class Q665P2SwSvc : public Q665SwSvc {
public:
    // The Q665 model, then switch 36 rebuilt with this blade's ports.
    Q665P2SwSvc();
    ~Q665P2SwSvc() override;

protected:
    void add56822() override;
};

}  // namespace Hal

#endif
