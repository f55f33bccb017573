/*
 * Gives the R549 Galmuth loader model its out-of-line destructor.
 */
#include "svc/loader/R549LoaderSvc.h"

namespace Hal {

R549LoaderSvc::~R549LoaderSvc() = default;

}  // namespace Hal
