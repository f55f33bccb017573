/*
 * Only the destructor is defined here; the media members are inline.
 */
#include "svc/mgmtif/PassMgmtIfSvc.h"

namespace Hal {

PassMgmtIfSvc::~PassMgmtIfSvc() = default;

}  // namespace Hal
