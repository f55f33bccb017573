/*
 * Defines the R363 loader's destructor out of line; all behaviour is inherited.
 */
#include "svc/loader/tkv/R363LoaderSvc.h"

namespace Hal {

R363LoaderSvc::~R363LoaderSvc() = default;

}  // namespace Hal
