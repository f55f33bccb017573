/*
 * The default hardware check reports no failure; verifyPcie runs the given checks over this
 * service's own table.
 */
#include "svc/pci/PciSvc.h"

namespace Hal {

PciSvc::~PciSvc() = default;

void PciSvc::verifyHw(bool& fail) {
    fail = false;
}

void PciSvc::verifyPcie(std::vector<PcieCheck> const& checks, bool& fail) const {
    fail = !PcieValidator(pci()).ckDevs(checks);
}

}  // namespace Hal
