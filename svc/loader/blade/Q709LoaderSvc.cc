/*
 * Defines the Q709 loader's destructor; its update behaviour is inherited from MibrelLoaderSvc.
 */
#include "svc/loader/blade/Q709LoaderSvc.h"

namespace Hal {

// Defaulted out of line so the class's virtual destructor has a definition in this file.
Q709LoaderSvc::~Q709LoaderSvc() = default;

}  // namespace Hal
