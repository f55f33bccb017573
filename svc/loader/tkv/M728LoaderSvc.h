/*
 * Declares the M728 loader, which hands the kM728Loader model to the shared TKVBaseLoaderSvc pass.
 */
#ifndef HAL_SVC_LOADER_TKV_M728LOADERSVC_H
#define HAL_SVC_LOADER_TKV_M728LOADERSVC_H

#include "svc/loader/tkv/TKVBaseLoaderSvc.h"

namespace Hal {

class M728LoaderSvc : public TKVBaseLoaderSvc {
public:
    M728LoaderSvc() : TKVBaseLoaderSvc(kM728Loader) {}
    ~M728LoaderSvc() override;
};

}  // namespace Hal

#endif
