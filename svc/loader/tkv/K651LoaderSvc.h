/*
 * Declares the K651 loader, which hands the kK651Loader model to the shared TKVBaseLoaderSvc pass.
 */
#ifndef HAL_SVC_LOADER_TKV_K651LOADERSVC_H
#define HAL_SVC_LOADER_TKV_K651LOADERSVC_H

#include "svc/loader/tkv/TKVBaseLoaderSvc.h"

namespace Hal {

class K651LoaderSvc : public TKVBaseLoaderSvc {
public:
    K651LoaderSvc() : TKVBaseLoaderSvc(kK651Loader) {}
    ~K651LoaderSvc() override;
};

}  // namespace Hal

#endif
