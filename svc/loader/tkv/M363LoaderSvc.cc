/*
 * Defines the M363 loader's destructor out of line; all behaviour comes from TKVBaseLoaderSvc.
 */
#include "svc/loader/tkv/M363LoaderSvc.h"

namespace Hal {

M363LoaderSvc::~M363LoaderSvc() = default;

}  // namespace Hal
