/*
 * Refuses the three required switch maps by throwing NoSuchSvcErr, whose text comes from the
 * shared signature table.
 */
#include "core/NullSwSvc.h"

#include "core/NullSvcSigs.h"

namespace Hal {

NullSwSvc::~NullSwSvc() = default;

// Never returns, so no reference is handed out.
const std::map<SwitchName, Switch>& NullSwSvc::swmap() const {
    throwNoSuchSvc(NULL_OP_SW_SWMAP);
}

const std::map<std::string, SwEdge>& NullSwSvc::swedges() const {
    throwNoSuchSvc(NULL_OP_SW_SWEDGES);
}

const std::map<std::string, PciDevInfo>& NullSwSvc::pci() const {
    throwNoSuchSvc(NULL_OP_SW_PCI);
}

}  // namespace Hal
