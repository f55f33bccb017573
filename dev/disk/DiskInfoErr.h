#ifndef HAL_DEV_DISKINFOERR_H
#define HAL_DEV_DISKINFOERR_H

#include "core/BasicErr.h"
#include "core/ErrFormatter.h"
#include "core/SvcErr.h"

namespace Hal {

extern char const diskInfo[];
extern char const diskInfoOpen[];
extern char const diskInfoIo[];

// A disk's device node could not be opened.
typedef BasicErr<diskInfo, diskInfoOpen, SvcErr, ErrFormatter> DiskInfoOpenErr;
// A drive command failed, a disk lacked what every disk reports, or the
// inventory could not read a bay.
typedef BasicErr<diskInfo, diskInfoIo, SvcErr, ErrFormatter> DiskInfoIoErr;

}  // namespace Hal

#endif
