/*
 * Declares the R363 loader, which passes the kR363Loader model through PendraxLoaderSvc to the
 * shared pass.
 */
#ifndef HAL_SVC_LOADER_TKV_R363LOADERSVC_H
#define HAL_SVC_LOADER_TKV_R363LOADERSVC_H

#include "svc/loader/tkv/PendraxLoaderSvc.h"

namespace Hal {

class R363LoaderSvc : public PendraxLoaderSvc {
public:
    R363LoaderSvc() : PendraxLoaderSvc(kR363Loader) {}
    ~R363LoaderSvc() override;
};

}  // namespace Hal

#endif
