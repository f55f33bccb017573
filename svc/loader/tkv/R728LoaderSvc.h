/*
 * Declares the R728 loader, which passes the kR728Loader model through PendraxLoaderSvc to the
 * shared pass.
 */
#ifndef HAL_SVC_LOADER_TKV_R728LOADERSVC_H
#define HAL_SVC_LOADER_TKV_R728LOADERSVC_H

#include "svc/loader/tkv/PendraxLoaderSvc.h"

namespace Hal {

class R728LoaderSvc : public PendraxLoaderSvc {
public:
    R728LoaderSvc() : PendraxLoaderSvc(kR728Loader) {}
    ~R728LoaderSvc() override;
};

}  // namespace Hal

#endif
