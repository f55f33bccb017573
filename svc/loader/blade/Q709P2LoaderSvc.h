#ifndef HAL_SVC_LOADER_BLADE_Q709P2LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q709P2LOADERSVC_H

#include <string>

#include "svc/loader/blade/BladeLoaderModels.h"
#include "svc/loader/blade/MibrelLoaderSvc.h"

namespace Hal {

// The Q709P2 blade's loader: the Mibrel pass on the BIOS line and setting its
// factory passes (by default those of its row in the blade model table).
class Q709P2LoaderSvc : public MibrelLoaderSvc {
public:
    explicit Q709P2LoaderSvc(const std::string& biosImagePrefix = kQ709P2Loader.biosImagePrefix,
                             bool biosAutoUpdate = kQ709P2Loader.biosAutoUpdate)
        : MibrelLoaderSvc(biosImagePrefix, biosAutoUpdate) {}
    ~Q709P2LoaderSvc() override;
};

}  // namespace Hal

#endif
