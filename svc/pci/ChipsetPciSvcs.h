#ifndef HAL_SVC_PCI_CHIPSETPCISVCS_H
#define HAL_SVC_PCI_CHIPSETPCISVCS_H

#include "svc/pci/TablePciSvc.h"

namespace Hal {

// "coproc01" ...: every revision-1 co-processor card 14E4:5820 or 5821
// found, as function 0 of its device. No check.
class K76PciSvc : public TablePciSvc {
public:
    explicit K76PciSvc(PciSource const& source = PciSource());
};

// The virtual appliance: a card passed through to the guest, as on the K76.
class VirtPciSvc : public K76PciSvc {
public:
    using K76PciSvc::K76PciSvc;
};

// Chipset functions at fixed locations, whatever the bus holds. No check.
class Gv867PciSvc : public TablePciSvc {
public:
    explicit Gv867PciSvc(PciSource const& source = PciSource());
};

class Gv157PciSvc : public TablePciSvc {
public:
    explicit Gv157PciSvc(PciSource const& source = PciSource());
};

// The same board as far as PCI goes.
class Gv279PciSvc : public Gv157PciSvc {
public:
    using Gv157PciSvc::Gv157PciSvc;
};

}  // namespace Hal

#endif
