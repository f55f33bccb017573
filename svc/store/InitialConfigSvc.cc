/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "svc/store/InitialConfigSvc.h"

namespace Hal {

InitialConfigSvc::~InitialConfigSvc() = default;

}  // namespace Hal
