#ifndef HAL_SVC_LOADER_R549LOADERSVC_H
#define HAL_SVC_LOADER_R549LOADERSVC_H

#include "svc/loader/GalmuthLoaderSvc.h"

namespace Hal {

// The R549 appliance: the Galmuth pass as it stands, with the family's BIOS
// line on record.
class R549LoaderSvc : public GalmuthLoaderSvc {
public:
    R549LoaderSvc() { biosInfo = familyBios(); }
    ~R549LoaderSvc() override;
};

}  // namespace Hal

#endif
