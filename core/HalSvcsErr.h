#ifndef HAL_CORE_HALSVCSERR_H
#define HAL_CORE_HALSVCSERR_H

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"

namespace Hal {

// Failures of platform identification. Each is its own type; all of them are
// critical device errors, since without an identity no service can be made.
extern char const HalSvcsPrefix[];
extern char const HalSvcsSysIdNotFoundErrStr[];
extern char const HalSvcsHostIdNotFoundErrStr[];
extern char const HalSvcsFamilyNotFoundErrStr[];
extern char const HalSvcsSysTypeNotFoundErrStr[];
extern char const HalSvcsSysMapNotFoundErrStr[];

typedef BasicErr<HalSvcsPrefix, HalSvcsSysIdNotFoundErrStr, CritDevErr, ErrFormatter> HalSvcsSysIdNotFoundErr;
typedef BasicErr<HalSvcsPrefix, HalSvcsHostIdNotFoundErrStr, CritDevErr, ErrFormatter>
    HalSvcsHostIdNotFoundErr;
typedef BasicErr<HalSvcsPrefix, HalSvcsFamilyNotFoundErrStr, CritDevErr, ErrFormatter>
    HalSvcsFamilyNotFoundErr;
typedef BasicErr<HalSvcsPrefix, HalSvcsSysTypeNotFoundErrStr, CritDevErr, ErrFormatter>
    HalSvcsSysTypeNotFoundErr;
typedef BasicErr<HalSvcsPrefix, HalSvcsSysMapNotFoundErrStr, CritDevErr, ErrFormatter>
    HalSvcsSysMapNotFoundErr;

}  // namespace Hal

#endif
