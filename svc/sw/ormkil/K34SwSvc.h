#ifndef HAL_SVC_SW_K34SWSVC_H
#define HAL_SVC_SW_K34SWSVC_H

#include "svc/sw/ormkil/Base1025SwSvc.h"

namespace Hal {

// Platform K34: four more host ports on 5692_2, cabled to the PMX side.
class K34SwSvc : public Base1025SwSvc {
public:
    explicit K34SwSvc(PciSource const& pci = PciSource());
    ~K34SwSvc() override;

protected:
    void modEdges();
    void mod5692_2();
};

}  // namespace Hal

#endif
