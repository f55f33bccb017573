/*
 * Defines the K586 loader's destructor out of line; all behaviour comes from TKVBaseLoaderSvc.
 */
#include "svc/loader/tkv/K586LoaderSvc.h"

namespace Hal {

K586LoaderSvc::~K586LoaderSvc() = default;

}  // namespace Hal
