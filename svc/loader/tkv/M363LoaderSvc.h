/*
 * Declares the M363 loader, which hands the kM363Loader model to the shared TKVBaseLoaderSvc pass.
 */
#ifndef HAL_SVC_LOADER_TKV_M363LOADERSVC_H
#define HAL_SVC_LOADER_TKV_M363LOADERSVC_H

#include "svc/loader/tkv/TKVBaseLoaderSvc.h"

namespace Hal {

class M363LoaderSvc : public TKVBaseLoaderSvc {
public:
    M363LoaderSvc() : TKVBaseLoaderSvc(kM363Loader) {}
    ~M363LoaderSvc() override;
};

}  // namespace Hal

#endif
