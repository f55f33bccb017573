#ifndef HAL_SVC_SW_K53SWSVC_H
#define HAL_SVC_SW_K53SWSVC_H

#include "svc/sw/ormkil/Base1025SwSvc.h"

namespace Hal {

// Platform K53: the base board's model unchanged.
class K53SwSvc : public Base1025SwSvc {
public:
    explicit K53SwSvc(PciSource const& pci = PciSource());
    ~K53SwSvc() override;
};

}  // namespace Hal

#endif
