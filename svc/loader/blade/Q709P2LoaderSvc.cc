/*
 * Defines the Q709P2 loader's destructor; its update behaviour is inherited from MibrelLoaderSvc.
 */
#include "svc/loader/blade/Q709P2LoaderSvc.h"

namespace Hal {

// Defaulted out of line so the class's virtual destructor has a definition in this file.
Q709P2LoaderSvc::~Q709P2LoaderSvc() = default;

}  // namespace Hal
