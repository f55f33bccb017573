/*
 * Holds the prefix and message text of the client's bad-parameter error.
 */
#include "dev/mp/LumoctlClntDevErr.h"

namespace Hal {

char const lumoClntDev[] = "LumoClntDev";
char const lumoClntDevBadParm[] = "Bad Parameter";

}  // namespace Hal
