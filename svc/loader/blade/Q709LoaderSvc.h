#ifndef HAL_SVC_LOADER_BLADE_Q709LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q709LOADERSVC_H

#include "svc/loader/blade/BladeLoaderModels.h"
#include "svc/loader/blade/MibrelLoaderSvc.h"

namespace Hal {

// The Q709 blade's loader: the Mibrel pass on its row of the blade model
// table (the BIOS checked automatically).
class Q709LoaderSvc : public MibrelLoaderSvc {
public:
    Q709LoaderSvc() : MibrelLoaderSvc(kQ709Loader.biosImagePrefix, kQ709Loader.biosAutoUpdate) {}
    ~Q709LoaderSvc() override;
};

}  // namespace Hal

#endif
