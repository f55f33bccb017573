/*
 * Gives the R385 Galmuth loader model its out-of-line destructor.
 */
#include "svc/loader/R385LoaderSvc.h"

namespace Hal {

R385LoaderSvc::~R385LoaderSvc() = default;

}  // namespace Hal
