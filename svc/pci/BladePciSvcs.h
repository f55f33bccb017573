#ifndef HAL_SVC_PCI_BLADEPCISVCS_H
#define HAL_SVC_PCI_BLADEPCISVCS_H

#include "svc/pci/TablePciSvc.h"

namespace Hal {

// The chassis blades: crypto shares of their Nitrox devices, and per blade
// the traffic-distribution FPGA or the one network processor.

class Q612Za1PciSvc : public HlprPciSvc {
public:
    explicit Q612Za1PciSvc(PciSource const& source = PciSource());
};

class Q916Ru2PciSvc : public HlprPciSvc {
public:
    explicit Q916Ru2PciSvc(PciSource const& source = PciSource());
};

class Q274PciSvc : public HlprPciSvc {
public:
    explicit Q274PciSvc(PciSource const& source = PciSource());
    // The crypto entries checked depend on the PMX count of the moment.
    void verifyHw(bool& fail) override;
};

class Q665PciSvc : public HlprPciSvc {
public:
    explicit Q665PciSvc(PciSource const& source = PciSource());
    void verifyHw(bool& fail) override;
};

}  // namespace Hal

#endif
