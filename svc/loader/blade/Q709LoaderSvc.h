#ifndef HAL_SVC_LOADER_BLADE_Q709LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q709LOADERSVC_H

#include <string>

#include "svc/loader/blade/BladeLoaderModels.h"
#include "svc/loader/blade/MibrelLoaderSvc.h"

namespace Hal {

// The Q709 blade's loader: the Mibrel pass on the BIOS line and setting its
// factory passes (by default those of its row in the blade model table).
class Q709LoaderSvc : public MibrelLoaderSvc {
public:
    explicit Q709LoaderSvc(const std::string& biosImagePrefix = kQ709Loader.biosImagePrefix,
                           bool biosAutoUpdate = kQ709Loader.biosAutoUpdate)
        : MibrelLoaderSvc(biosImagePrefix, biosAutoUpdate) {}
    ~Q709LoaderSvc() override;
};

}  // namespace Hal

#endif
