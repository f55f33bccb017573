#ifndef HAL_CORE_NULLLOADERSVC_H
#define HAL_CORE_NULLLOADERSVC_H

#include "svc/loader/LoaderSvc.h"

namespace Hal {

// The loader of a platform without firmware to check: a firmware pass is
// refused rather than reported as done.
class NullLoaderSvc : public LoaderSvc {
public:
    NullLoaderSvc() = default;
    ~NullLoaderSvc() override;
    bool update_fw(bool& rebootNeeded) override;
    bool update_chassis_fw(bool& rebootNeeded) override;
};

}  // namespace Hal

#endif
