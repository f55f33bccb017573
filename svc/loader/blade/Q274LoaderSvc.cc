/*
 * Defines the Q274 loader's destructor; its update behaviour is inherited from MibrelLoaderSvc.
 */
#include "svc/loader/blade/Q274LoaderSvc.h"

namespace Hal {

// Defaulted out of line so the class's virtual destructor has a definition in this file.
Q274LoaderSvc::~Q274LoaderSvc() = default;

}  // namespace Hal
