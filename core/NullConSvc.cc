/*
 * A console service whose speed setter and getter both end in throwNoSuchSvc, each with its own
 * operation code.
 */
#include "core/NullConSvc.h"

#include "core/NullSvcSigs.h"

namespace Hal {

NullConSvc::~NullConSvc() = default;

void NullConSvc::setBaud(BAUD /*baud*/) {
    throwNoSuchSvc(NULL_OP_CON_SETBAUD);
}

BAUD NullConSvc::getBaud() {
    throwNoSuchSvc(NULL_OP_CON_GETBAUD);
}

}  // namespace Hal
