/* Compiled as C: the header must be usable from C callers. */
#include "core/hal_pfm.h"

int halPfmFromC(void) {
    const char* id = pfmGetSysId();
    return (id != 0 && id[0] == '\0' && pfmGetSysType() == 0 && pfmGetFamily() == 0 &&
            pfmGetProbeBits() == 0 && pfmGetProductStr()[0] == '\0' && pfmGetHostId()[0] == '\0')
               ? 1
               : 0;
}
