/*
 * Declares the K916 loader, which hands the kK916Loader model to the shared TKVBaseLoaderSvc pass.
 */
#ifndef HAL_SVC_LOADER_TKV_K916LOADERSVC_H
#define HAL_SVC_LOADER_TKV_K916LOADERSVC_H

#include "svc/loader/tkv/TKVBaseLoaderSvc.h"

namespace Hal {

class K916LoaderSvc : public TKVBaseLoaderSvc {
public:
    K916LoaderSvc() : TKVBaseLoaderSvc(kK916Loader) {}
    ~K916LoaderSvc() override;
};

}  // namespace Hal

#endif
