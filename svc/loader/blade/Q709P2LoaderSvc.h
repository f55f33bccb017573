#ifndef HAL_SVC_LOADER_BLADE_Q709P2LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q709P2LOADERSVC_H

#include "svc/loader/blade/BladeLoaderModels.h"
#include "svc/loader/blade/MibrelLoaderSvc.h"

namespace Hal {

// The Q709P2 blade's loader: the Mibrel pass on its row of the blade model
// table (a prototype: a notice instead of the BIOS check).
class Q709P2LoaderSvc : public MibrelLoaderSvc {
public:
    Q709P2LoaderSvc() : MibrelLoaderSvc(kQ709P2Loader.biosImagePrefix, kQ709P2Loader.biosAutoUpdate) {}
    ~Q709P2LoaderSvc() override;
};

}  // namespace Hal

#endif
