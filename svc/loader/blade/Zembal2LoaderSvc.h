#ifndef HAL_SVC_LOADER_BLADE_ZEMBAL2LOADERSVC_H
#define HAL_SVC_LOADER_BLADE_ZEMBAL2LOADERSVC_H

#include "svc/loader/blade/BaseQ612ChLoaderSvc.h"

namespace Hal {

// The Zembal2 blades: the Q612 pass with a TRQ24 on the mezzanine (PCI
// instance 1) and their own image directories. Each model brings its BIOS
// step through update_gs_bios.
class Zembal2LoaderSvc : public BaseQ612ChLoaderSvc {
public:
    Zembal2LoaderSvc();
    ~Zembal2LoaderSvc() override;

    // The BIOS revision text's "Build: " number against the images of
    // `imagePrefix`.
    bool update_gs_bios(bool& rebootNeeded, const char* imagePrefix);
};

}  // namespace Hal

#endif
