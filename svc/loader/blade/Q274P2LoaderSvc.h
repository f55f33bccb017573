#ifndef HAL_SVC_LOADER_BLADE_Q274P2LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q274P2LOADERSVC_H

#include "svc/loader/blade/BladeLoaderModels.h"
#include "svc/loader/blade/MibrelLoaderSvc.h"

namespace Hal {

// The Q274P2 blade's loader: the Mibrel pass on its row of the blade model
// table (a prototype: a notice instead of the BIOS check).
class Q274P2LoaderSvc : public MibrelLoaderSvc {
public:
    Q274P2LoaderSvc() : MibrelLoaderSvc(kQ274P2Loader.biosImagePrefix, kQ274P2Loader.biosAutoUpdate) {}
    ~Q274P2LoaderSvc() override;
};

}  // namespace Hal

#endif
