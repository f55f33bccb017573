/*
 * Adds nothing of its own, so construction leaves the model K55aSwSvc built.
 */
#include "svc/sw/ormkil/K637SwSvc.h"

namespace Hal {

// Base constructors run first, so K55SwSvc's and K55aSwSvc's steps fill every map.
K637SwSvc::K637SwSvc() = default;

K637SwSvc::~K637SwSvc() = default;

}  // namespace Hal
