#ifndef HAL_SVC_LOADER_BLADE_Q852C1RU2LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q852C1RU2LOADERSVC_H

#include "svc/loader/blade/Zembal2LoaderSvc.h"

namespace Hal {

// The Q852c1Ru2 blade: the Zembal2 pass with its own BIOS image line.
class Q852c1Ru2LoaderSvc : public Zembal2LoaderSvc {
public:
    Q852c1Ru2LoaderSvc() = default;
    ~Q852c1Ru2LoaderSvc() override;

    bool update_bios(bool& rebootNeeded) override;
};

}  // namespace Hal

#endif
