/*
 * Defines the R651 loader's destructor out of line; all behaviour comes from TKVBaseLoaderSvc.
 */
#include "svc/loader/tkv/R651LoaderSvc.h"

namespace Hal {

R651LoaderSvc::~R651LoaderSvc() = default;

}  // namespace Hal
