#ifndef HAL_CORE_TIMERERR_H
#define HAL_CORE_TIMERERR_H

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"

namespace Hal {

extern char const timerExPrefix[];
extern char const timerClockExStr[];
extern char const timerMemoryExStr[];

// The monotonic clock could not be read.
typedef BasicErr<timerExPrefix, timerClockExStr, DevErr, ErrFormatter> TimerClockErr;
// A timer record could not be allocated.
typedef BasicErr<timerExPrefix, timerMemoryExStr, DevErr, ErrFormatter> TimerMemoryErr;

}  // namespace Hal

#endif
