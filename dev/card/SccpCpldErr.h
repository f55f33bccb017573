#ifndef HAL_DEV_SCCPCPLDERR_H
#define HAL_DEV_SCCPCPLDERR_H

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"

namespace Hal {

extern char const SccpCpldPrefix[];
extern char const SccpCpldOpenErrStr[];
extern char const SccpCpldRdErrStr[];
extern char const SccpCpldWrErrStr[];

typedef BasicErr<SccpCpldPrefix, SccpCpldOpenErrStr, DevOpenErr, ErrFormatter> SccpCpldOpenErr;
// The detail of the two below is the register index.
typedef BasicErr<SccpCpldPrefix, SccpCpldRdErrStr, DevIOErr, ErrFormatter> SccpCpldRdErr;
typedef BasicErr<SccpCpldPrefix, SccpCpldWrErrStr, DevIOErr, ErrFormatter> SccpCpldWrErr;

}  // namespace Hal

#endif
