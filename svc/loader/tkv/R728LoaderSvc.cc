/*
 * Defines the R728 loader's destructor out of line; all behaviour is inherited.
 */
#include "svc/loader/tkv/R728LoaderSvc.h"

namespace Hal {

R728LoaderSvc::~R728LoaderSvc() = default;

}  // namespace Hal
