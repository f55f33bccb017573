/*
 * Texts for the CPLD error typedefs. The read and write messages end in a colon, ahead of the
 * register index detail.
 */
#include "dev/card/SccpCpldErr.h"

namespace Hal {

char const SccpCpldPrefix[] = "SccpCpld";
char const SccpCpldOpenErrStr[] = "Open Failure";
char const SccpCpldRdErrStr[] = "Read Error on idx:";
char const SccpCpldWrErrStr[] = "Write Error on idx:";

}  // namespace Hal
