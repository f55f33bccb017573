/*
 * Builds an SMI-rate console whose lock and refusal texts carry its name.
 */
#include "svc/con/K88ConSvc.h"

namespace Hal {

K88ConSvc::K88ConSvc() : SmiBaudConSvc("K88ConSvc") {}

K88ConSvc::~K88ConSvc() = default;

}  // namespace Hal
