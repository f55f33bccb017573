#include "svc/sfp/SfpSvc.h"

namespace Hal {

SfpSvc::~SfpSvc() = default;

}  // namespace Hal
