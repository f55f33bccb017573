#ifndef HAL_SVC_PCI_PATTERNPCISVCS_H
#define HAL_SVC_PCI_PATTERNPCISVCS_H

#include "svc/pci/TablePciSvc.h"

namespace Hal {

// Appliances whose crypto, compression and network-processor cards sit in
// known positions: the table keeps, per name, the last present device one
// of the name's patterns describes, with the pattern's class, index, owner
// and flags. None checks its hardware.

// One position holding a crypto or a compression card.
class Base1424PciSvc : public TablePciSvc {
public:
    explicit Base1424PciSvc(PciSource const& source = PciSource());
};

// With exactly two PMX instances a second compression share, and a single
// crypto card shared as crypto04 when crypto03 is present.
class Base5237PciSvc : public TablePciSvc {
public:
    explicit Base5237PciSvc(PciSource const& source = PciSource());
};

class Base9523PciSvc : public TablePciSvc {
public:
    explicit Base9523PciSvc(PciSource const& source = PciSource());
};

// With more than one PMX instance a single crypto card, unless it is of
// device id 0x0003, is shared as crypto04.
class K637PciSvc : public TablePciSvc {
public:
    explicit K637PciSvc(PciSource const& source = PciSource());
};

class K55PciSvc : public TablePciSvc {
public:
    explicit K55PciSvc(PciSource const& source = PciSource());
};

class K55aPciSvc : public TablePciSvc {
public:
    explicit K55aPciSvc(PciSource const& source = PciSource());
};

// The K657 chassis blades: four fixed crypto records, whatever the bus
// holds.
class K657PciSvc : public TablePciSvc {
public:
    explicit K657PciSvc(PciSource const& source = PciSource());
};

class K657P3PciSvc : public TablePciSvc {
public:
    explicit K657P3PciSvc(PciSource const& source = PciSource());
};

}  // namespace Hal

#endif
