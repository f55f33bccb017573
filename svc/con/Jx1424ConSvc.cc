/*
 * Builds an SMI-rate console whose lock and refusal texts carry its name.
 */
#include "svc/con/Jx1424ConSvc.h"

namespace Hal {

Jx1424ConSvc::Jx1424ConSvc() : SmiBaudConSvc("Jx1424ConSvc") {}

Jx1424ConSvc::~Jx1424ConSvc() = default;

}  // namespace Hal
