#ifndef HAL_SVC_LOADER_BLADE_Q274P2LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q274P2LOADERSVC_H

#include <string>

#include "svc/loader/blade/BladeLoaderModels.h"
#include "svc/loader/blade/MibrelLoaderSvc.h"

namespace Hal {

// The Q274P2 blade's loader: the Mibrel pass on the BIOS line and setting its
// factory passes (by default those of its row in the blade model table).
class Q274P2LoaderSvc : public MibrelLoaderSvc {
public:
    explicit Q274P2LoaderSvc(const std::string& biosImagePrefix = kQ274P2Loader.biosImagePrefix,
                             bool biosAutoUpdate = kQ274P2Loader.biosAutoUpdate)
        : MibrelLoaderSvc(biosImagePrefix, biosAutoUpdate) {}
    ~Q274P2LoaderSvc() override;
};

}  // namespace Hal

#endif
