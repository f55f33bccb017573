#ifndef HAL_SVC_PCI_KSERIESPCISVCS_H
#define HAL_SVC_PCI_KSERIESPCISVCS_H

#include "svc/pci/TablePciSvc.h"

namespace Hal {

// Single-box appliances with Nitrox or Nitrox3 crypto devices, and the
// M637 with its network processors.

// Nitrox devices behind the ServerWorks bridges first, sharing a bandwidth
// budget of 5000; Octeon processors; PLX bridges.
class K586PciSvc : public HlprPciSvc {
public:
    explicit K586PciSvc(PciSource const& source = PciSource());
    void verifyHw(bool& fail) override;
};

// As the K586, the bandwidth left as the inventory has it.
class K651PciSvc : public HlprPciSvc {
public:
    explicit K651PciSvc(PciSource const& source = PciSource());
    void verifyHw(bool& fail) override;
};

// Nitrox devices grouped as on the K586 with a budget of 10000; PLX bridges.
class K916PciSvc : public HlprPciSvc {
public:
    explicit K916PciSvc(PciSource const& source = PciSource());
    void verifyHw(bool& fail) override;
};

// Nitrox3 virtual functions, one per physical function and CPU.
class K385PciSvc : public HlprPciSvc {
public:
    explicit K385PciSvc(PciSource const& source = PciSource());
    // Checks two entries per CPU of the moment.
    void verifyHw(bool& fail) override;
};

// Nitrox devices, two shares per instance; PLX bridges. Also the M728.
class M363PciSvc : public HlprPciSvc {
public:
    explicit M363PciSvc(PciSource const& source = PciSource());
    void verifyHw(bool& fail) override;
};

// Nitrox devices as on the M363, Octeon processors, PLX bridges.
class M637PciSvc : public HlprPciSvc {
public:
    explicit M637PciSvc(PciSource const& source = PciSource());
    void verifyHw(bool& fail) override;
};

}  // namespace Hal

#endif
