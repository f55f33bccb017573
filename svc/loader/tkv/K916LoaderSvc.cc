/*
 * Defines the K916 loader's destructor out of line; all behaviour comes from TKVBaseLoaderSvc.
 */
#include "svc/loader/tkv/K916LoaderSvc.h"

namespace Hal {

K916LoaderSvc::~K916LoaderSvc() = default;

}  // namespace Hal
