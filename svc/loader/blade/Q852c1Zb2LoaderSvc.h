#ifndef HAL_SVC_LOADER_BLADE_Q852C1ZB2LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q852C1ZB2LOADERSVC_H

#include "svc/loader/blade/Zembal2LoaderSvc.h"

namespace Hal {

// The Q852c1Zb2 blade: the Zembal2 pass with its own BIOS image line.
class Q852c1Zb2LoaderSvc : public Zembal2LoaderSvc {
public:
    Q852c1Zb2LoaderSvc() = default;
    ~Q852c1Zb2LoaderSvc() override;

    bool update_bios(bool& rebootNeeded) override;
};

}  // namespace Hal

#endif
