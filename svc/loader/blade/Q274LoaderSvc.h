#ifndef HAL_SVC_LOADER_BLADE_Q274LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q274LOADERSVC_H

#include "svc/loader/blade/BladeLoaderModels.h"
#include "svc/loader/blade/MibrelLoaderSvc.h"

namespace Hal {

// The Q274 blade's loader: the Mibrel pass on its row of the blade model
// table (the BIOS checked automatically).
class Q274LoaderSvc : public MibrelLoaderSvc {
public:
    Q274LoaderSvc() : MibrelLoaderSvc(kQ274Loader.biosImagePrefix, kQ274Loader.biosAutoUpdate) {}
    ~Q274LoaderSvc() override;
};

}  // namespace Hal

#endif
