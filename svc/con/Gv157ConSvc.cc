/*
 * Builds an SMI-rate console whose lock and refusal texts carry its name.
 */
#include "svc/con/Gv157ConSvc.h"

namespace Hal {

Gv157ConSvc::Gv157ConSvc() : SmiBaudConSvc("Gv157ConSvc") {}

Gv157ConSvc::~Gv157ConSvc() = default;

}  // namespace Hal
