/*
 * Message texts for the boot-flash environment errors: one source tag and one text for each error
 * type that SccpUbootErr.h builds from them.
 */
#include "dev/card/SccpUbootErr.h"

namespace Hal {

char const sccpUboot[] = "SccpUboot";
char const sccpUbootFlashOpen[] = "failed to open bootflash";
char const sccpUbootEnvOpen[] = "failed to open ubootenv";
char const sccpUbootFlashSeek[] = "bootflash seek failure";
char const sccpUbootFlashBadEntry[] = "no valid quiet entry in bootflash";
char const sccpUbootFlashBadRate[] = "no valid baudrate in bootflash";
char const sccpUbootBadParm[] = "invalid baudrate";
char const sccpUbootIo[] = "failed to write setBaud command";

}  // namespace Hal
