#ifndef HAL_DEV_SCCPUBOOTERR_H
#define HAL_DEV_SCCPUBOOTERR_H

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"

namespace Hal {

extern char const sccpUboot[];
extern char const sccpUbootFlashOpen[];
extern char const sccpUbootEnvOpen[];
extern char const sccpUbootFlashSeek[];
extern char const sccpUbootFlashBadEntry[];
extern char const sccpUbootFlashBadRate[];
extern char const sccpUbootBadParm[];
extern char const sccpUbootIo[];

// Failures of the boot-flash environment device. Every one is raised with an
// empty detail, so its message ends in a blank.
typedef BasicErr<sccpUboot, sccpUbootFlashOpen, DevOpenErr, ErrFormatter> SccpUbootFlashOpenErr;
// The environment tool could not be started.
typedef BasicErr<sccpUboot, sccpUbootEnvOpen, DevOpenErr, ErrFormatter> SccpUbootEnvOpenErr;
typedef BasicErr<sccpUboot, sccpUbootFlashSeek, DevErr, ErrFormatter> SccpUbootFlashSeekErr;
// The environment holds no quiet entry.
typedef BasicErr<sccpUboot, sccpUbootFlashBadEntry, DevErr, ErrFormatter> SccpUbootFlashBadEntryErr;
// The environment holds no rate entry, or one outside the rate table.
typedef BasicErr<sccpUboot, sccpUbootFlashBadRate, DevErr, ErrFormatter> SccpUbootFlashBadRateErr;
typedef BasicErr<sccpUboot, sccpUbootBadParm, DevErr, ErrFormatter> SccpUbootBadParmErr;
// The environment tool reported failure, for a rate and a quiet change alike.
typedef BasicErr<sccpUboot, sccpUbootIo, DevIOErr, ErrFormatter> SccpUbootIoErr;

}  // namespace Hal

#endif
