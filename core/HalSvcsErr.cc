#include "core/HalSvcsErr.h"

namespace Hal {

char const HalSvcsPrefix[] = "HalSvcs";
char const HalSvcsSysIdNotFoundErrStr[] = "'platform' field not found in /PLATFORM";
char const HalSvcsHostIdNotFoundErrStr[] = "'host' field not found in /PLATFORM";
// The missing "R" is part of the text that callers and logs have always seen.
char const HalSvcsFamilyNotFoundErrStr[] = "'family' field not found in /PLATFOM";
char const HalSvcsSysTypeNotFoundErrStr[] = "'systype' field not found in /PLATFORM";
char const HalSvcsSysMapNotFoundErrStr[] = "platform name not found in HAL system types";

}  // namespace Hal
