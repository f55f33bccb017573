/*
 * Texts for the console-shell error typedefs: one shared prefix and one message each for open,
 * rate and write failures.
 */
#include "dev/card/SccpConShErr.h"

namespace Hal {

char const sccpConSh[] = "SccpConSh";
char const sccpConShOpen[] = "failed to open console";
char const sccpConShBadParm[] = "invalid baudrate";
char const sccpConShIo[] = "failed to write setBaud command";

}  // namespace Hal
