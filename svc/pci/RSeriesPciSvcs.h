#ifndef HAL_SVC_PCI_RSERIESPCISVCS_H
#define HAL_SVC_PCI_RSERIESPCISVCS_H

#include "svc/pci/TablePciSvc.h"

namespace Hal {

// The R-series appliances and Galmuth.

// Crypto shares of the Nitrox devices; checks crypto01.
class R363PciSvc : public HlprPciSvc {
public:
    explicit R363PciSvc(PciSource const& source = PciSource());
    void verifyHw(bool& fail) override;
};

// The same board as far as PCI goes.
class R728PciSvc : public R363PciSvc {
public:
    using R363PciSvc::R363PciSvc;
};

// As the R363, but nothing is checked without the high-speed bridge FPGA.
class R651PciSvc : public HlprPciSvc {
public:
    explicit R651PciSvc(PciSource const& source = PciSource());
    void verifyHw(bool& fail) override;
};

// gcu01, where the inventory shows it; no check.
class R916PciSvc : public TablePciSvc {
public:
    explicit R916PciSvc(PciSource const& source = PciSource());
};

// crypto01, of the class of whichever card sits in its position; no check.
class R42PciSvc : public TablePciSvc {
public:
    explicit R42PciSvc(PciSource const& source = PciSource());
};

// Cave Creek coprocessor shares; checks coproc01.
class GalmuthPciSvc : public HlprPciSvc {
public:
    explicit GalmuthPciSvc(PciSource const& source = PciSource());
    void verifyHw(bool& fail) override;
};

}  // namespace Hal

#endif
