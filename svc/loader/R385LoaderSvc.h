#ifndef HAL_SVC_LOADER_R385LOADERSVC_H
#define HAL_SVC_LOADER_R385LOADERSVC_H

#include "svc/loader/GalmuthLoaderSvc.h"

namespace Hal {

// The R385 appliance: the Galmuth pass as it stands.
class R385LoaderSvc : public GalmuthLoaderSvc {
public:
    R385LoaderSvc() = default;
    ~R385LoaderSvc() override;
};

}  // namespace Hal

#endif
