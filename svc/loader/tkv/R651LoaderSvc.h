/*
 * Declares the R651 loader, which hands the kR651Loader model to the shared TKVBaseLoaderSvc pass.
 */
#ifndef HAL_SVC_LOADER_TKV_R651LOADERSVC_H
#define HAL_SVC_LOADER_TKV_R651LOADERSVC_H

#include "svc/loader/tkv/TKVBaseLoaderSvc.h"

namespace Hal {

class R651LoaderSvc : public TKVBaseLoaderSvc {
public:
    R651LoaderSvc() : TKVBaseLoaderSvc(kR651Loader) {}
    ~R651LoaderSvc() override;
};

}  // namespace Hal

#endif
