/*
 * Defines the K651 loader's destructor out of line; all behaviour comes from TKVBaseLoaderSvc.
 */
#include "svc/loader/tkv/K651LoaderSvc.h"

namespace Hal {

K651LoaderSvc::~K651LoaderSvc() = default;

}  // namespace Hal
