/*
 * Declares the K586 loader, which hands the kK586Loader model to the shared TKVBaseLoaderSvc pass.
 */
#ifndef HAL_SVC_LOADER_TKV_K586LOADERSVC_H
#define HAL_SVC_LOADER_TKV_K586LOADERSVC_H

#include "svc/loader/tkv/TKVBaseLoaderSvc.h"

namespace Hal {

class K586LoaderSvc : public TKVBaseLoaderSvc {
public:
    K586LoaderSvc() : TKVBaseLoaderSvc(kK586Loader) {}
    ~K586LoaderSvc() override;
};

}  // namespace Hal

#endif
