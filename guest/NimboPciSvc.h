#ifndef HAL_GUEST_NIMBOPCISVC_H
#define HAL_GUEST_NIMBOPCISVC_H

#include "svc/pci/TablePciSvc.h"

namespace Hal {

// A virtual guest's PCI service (Y637): the devices the host passes through,
// as the guest's inventory shows them, found once at construction: PCI-X
// bridges, the TRQ FPGA ("trq", device index 255), the virtual QBRX and
// worker-lite functions and the Nitrox3 virtual functions. A device not
// found is left out; no hardware check.
class NimboPciSvc : public HlprPciSvc {
public:
    explicit NimboPciSvc(PciSource const& source = PciSource());
};

}  // namespace Hal

#endif
