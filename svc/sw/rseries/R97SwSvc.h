#ifndef HAL_SVC_SW_R97SWSVC_H
#define HAL_SVC_SW_R97SWSVC_H

#include "svc/sw/ormkil/BaseKespSwSvc.h"

namespace Hal {

// Platform R97: completes the base with the PMX switch, the chip's host port
// "4.1", its uplink edge and the two host NICs. No platform factory builds
// it; it is kept for users of the library.
class R97SwSvc : public BaseKespSwSvc {
public:
    R97SwSvc();
    ~R97SwSvc() override;

protected:
    void addPmx();
    void modEdges();
    void mod5693_1();
    void modPci();
};

}  // namespace Hal

#endif
