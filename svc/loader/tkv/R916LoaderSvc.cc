/*
 * Defines the R916 loader's destructor out of line; all behaviour comes from TKVBaseLoaderSvc.
 */
#include "svc/loader/tkv/R916LoaderSvc.h"

namespace Hal {

R916LoaderSvc::~R916LoaderSvc() = default;

}  // namespace Hal
