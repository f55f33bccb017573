/*
 * Defines the M637 loader's destructor out of line; all behaviour comes from TKVBaseLoaderSvc.
 */
#include "svc/loader/tkv/M637LoaderSvc.h"

namespace Hal {

M637LoaderSvc::~M637LoaderSvc() = default;

}  // namespace Hal
