/*
 * Hands the PCI source to Base1025SwSvc and adds nothing to its model.
 */
#include "svc/sw/ormkil/K53SwSvc.h"

namespace Hal {

// The default PciSource from the header applies when none is passed.
K53SwSvc::K53SwSvc(PciSource const& pci) : Base1025SwSvc(pci) {}

K53SwSvc::~K53SwSvc() = default;

}  // namespace Hal
