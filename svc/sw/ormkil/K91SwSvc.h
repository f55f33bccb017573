#ifndef HAL_SVC_SW_K91SWSVC_H
#define HAL_SVC_SW_K91SWSVC_H

#include "dev/pci/PciDev.h"
#include "svc/sw/ormkil/BaseHeskSwSvc.h"
#include "svc/sw/PciSource.h"

namespace Hal {

// Platform K91: four PMX interfaces, two more host ports, and a second data
// NIC device fitted at either of two PCI locations, which the inventory
// tells.
class K91SwSvc : public BaseHeskSwSvc {
public:
    explicit K91SwSvc(PciSource const& pci = PciSource());
    ~K91SwSvc() override;

protected:
    void addPmx();
    void mod5692_2();
    void modEdges();
    void modPci();

    // Taken after the base steps.
    PciDev const& inventory;
};

}  // namespace Hal

#endif
