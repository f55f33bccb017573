#ifndef HAL_SVC_SW_K40SWSVC_H
#define HAL_SVC_SW_K40SWSVC_H

#include "svc/sw/ormkil/Base1025SwSvc.h"

namespace Hal {

// Platform K40 has no switch model of its own; this one rewires the two
// uplinks of the base board to the chips they reach.
class K40SwSvc : public Base1025SwSvc {
public:
    explicit K40SwSvc(PciSource const& pci = PciSource());
    ~K40SwSvc() override;

protected:
    void modEdges();
};

}  // namespace Hal

#endif
