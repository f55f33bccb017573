#ifndef HAL_SVC_LOADER_BLADE_Q274LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_Q274LOADERSVC_H

#include <string>

#include "svc/loader/blade/BladeLoaderModels.h"
#include "svc/loader/blade/MibrelLoaderSvc.h"

namespace Hal {

// The Q274 blade's loader: the Mibrel pass on the BIOS line and setting its
// factory passes (by default those of its row in the blade model table).
class Q274LoaderSvc : public MibrelLoaderSvc {
public:
    explicit Q274LoaderSvc(const std::string& biosImagePrefix = kQ274Loader.biosImagePrefix,
                           bool biosAutoUpdate = kQ274Loader.biosAutoUpdate)
        : MibrelLoaderSvc(biosImagePrefix, biosAutoUpdate) {}
    ~Q274LoaderSvc() override;
};

}  // namespace Hal

#endif
