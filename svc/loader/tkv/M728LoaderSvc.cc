/*
 * Defines the M728 loader's destructor out of line; all behaviour comes from TKVBaseLoaderSvc.
 */
#include "svc/loader/tkv/M728LoaderSvc.h"

namespace Hal {

M728LoaderSvc::~M728LoaderSvc() = default;

}  // namespace Hal
