/*
 * Declares the M637 loader, which hands the kM637Loader model to the shared TKVBaseLoaderSvc pass.
 */
#ifndef HAL_SVC_LOADER_TKV_M637LOADERSVC_H
#define HAL_SVC_LOADER_TKV_M637LOADERSVC_H

#include "svc/loader/tkv/TKVBaseLoaderSvc.h"

namespace Hal {

class M637LoaderSvc : public TKVBaseLoaderSvc {
public:
    M637LoaderSvc() : TKVBaseLoaderSvc(kM637Loader) {}
    ~M637LoaderSvc() override;
};

}  // namespace Hal

#endif
