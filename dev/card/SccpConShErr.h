#ifndef HAL_DEV_SCCPCONSHERR_H
#define HAL_DEV_SCCPCONSHERR_H

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"

namespace Hal {

extern char const sccpConSh[];
extern char const sccpConShOpen[];
extern char const sccpConShBadParm[];
extern char const sccpConShIo[];

// The host console's command pipe could not be opened.
typedef BasicErr<sccpConSh, sccpConShOpen, DevOpenErr, ErrFormatter> SccpConShOpenErr;
// A rate the console shell does not take.
typedef BasicErr<sccpConSh, sccpConShBadParm, DevErr, ErrFormatter> SccpConShBadParmErr;
// The speed command did not go into the pipe whole.
typedef BasicErr<sccpConSh, sccpConShIo, DevIOErr, ErrFormatter> SccpConShIoErr;

}  // namespace Hal

#endif
