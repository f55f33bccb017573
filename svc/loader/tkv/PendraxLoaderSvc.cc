/*
 * Defines the destructor of the Pendrax base class that the R363 and R728 loaders derive from.
 */
#include "svc/loader/tkv/PendraxLoaderSvc.h"

namespace Hal {

PendraxLoaderSvc::~PendraxLoaderSvc() = default;

}  // namespace Hal
