#ifndef HAL_SVC_LOADER_R385LOADERSVC_H
#define HAL_SVC_LOADER_R385LOADERSVC_H

#include "svc/loader/GalmuthLoaderSvc.h"

namespace Hal {

// The R385 appliance: the Galmuth pass as it stands, with the family's BIOS
// line on record.
class R385LoaderSvc : public GalmuthLoaderSvc {
public:
    R385LoaderSvc() { biosInfo = familyBios(); }
    ~R385LoaderSvc() override;
};

}  // namespace Hal

#endif
