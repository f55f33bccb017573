/*
 * Declares the R916 loader, which hands the kR916Loader model to the shared TKVBaseLoaderSvc pass.
 */
#ifndef HAL_SVC_LOADER_TKV_R916LOADERSVC_H
#define HAL_SVC_LOADER_TKV_R916LOADERSVC_H

#include "svc/loader/tkv/TKVBaseLoaderSvc.h"

namespace Hal {

class R916LoaderSvc : public TKVBaseLoaderSvc {
public:
    R916LoaderSvc() : TKVBaseLoaderSvc(kR916Loader) {}
    ~R916LoaderSvc() override;
};

}  // namespace Hal

#endif
