#ifndef HAL_SVC_LOADER_BLADE_Q916C1RU2LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q916C1RU2LOADERSVC_H

#include "svc/loader/blade/Zembal2LoaderSvc.h"

namespace Hal {

// The Q916c1Ru2 blade: the Zembal2 pass with its own BIOS image line.
class Q916c1Ru2LoaderSvc : public Zembal2LoaderSvc {
public:
    Q916c1Ru2LoaderSvc() = default;
    ~Q916c1Ru2LoaderSvc() override;

    bool update_bios(bool& rebootNeeded) override;
};

}  // namespace Hal

#endif
