/*
 * Defines the Q274P2 loader's destructor; its update behaviour is inherited from MibrelLoaderSvc.
 */
#include "svc/loader/blade/Q274P2LoaderSvc.h"

namespace Hal {

// Defaulted out of line so the class's virtual destructor has a definition in this file.
Q274P2LoaderSvc::~Q274P2LoaderSvc() = default;

}  // namespace Hal
