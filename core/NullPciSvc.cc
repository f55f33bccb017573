/*
 * The device map, the validator and the hardware check all end in throwNoSuchSvc; no reference is
 * handed out, so the class keeps no map or validator.
 */
#include "core/NullPciSvc.h"

#include "core/NullSvcSigs.h"

namespace Hal {

NullPciSvc::~NullPciSvc() = default;

const std::map<std::string, PciDevInfo>& NullPciSvc::pci() const {
    throwNoSuchSvc(NULL_OP_PCI_PCI);
}

const PciValidator& NullPciSvc::validator() const {
    throwNoSuchSvc(NULL_OP_PCI_VALIDATOR);
}

void NullPciSvc::verifyHw(bool& /*fail*/) {
    throwNoSuchSvc(NULL_OP_PCI_VERIFYHW);
}

}  // namespace Hal
