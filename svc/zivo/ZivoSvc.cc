#include "svc/zivo/ZivoSvc.h"

namespace Hal {

ZivoSvc::~ZivoSvc() = default;

}  // namespace Hal
