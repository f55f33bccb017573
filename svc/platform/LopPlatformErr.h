/*
 * Gives each critical identity failure of the Ulvareth and Saskel platforms its own error type, so
 * callers can catch a slot, chassis ID, serial or base MAC failure apart. Each typedef binds a
 * platform prefix and a failure text to BasicErr over CritDevErr and ErrFormatter.
 */
#ifndef HAL_SVC_PLATFORM_LOPPLATFORMERR_H
#define HAL_SVC_PLATFORM_LOPPLATFORMERR_H

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"

namespace Hal {

// These are declared as arrays with linkage because their addresses serve as template arguments;
// the definitions are in LopPlatformErr.cc.
extern const char UlvarethPlatformPrefix[];
extern const char UlvarethCritGetSlotErrStr[];
extern const char UlvarethCritChassisIdErrStr[];
extern const char UlvarethCritTalvoSerialErrStr[];
extern const char UlvarethCritBaseMacErrStr[];

extern const char SaskelPlatformPrefix[];
extern const char SaskelCritBaseMacErrStr[];
extern const char SaskelCritTalvoSerialErrStr[];

// Identity a lights-out platform cannot run without. Each wraps the device
// error that caused it; every detail ends in a line feed.
typedef BasicErr<UlvarethPlatformPrefix, UlvarethCritGetSlotErrStr, CritDevErr, ErrFormatter>
    UlvarethCritGetSlotErr;
typedef BasicErr<UlvarethPlatformPrefix, UlvarethCritChassisIdErrStr, CritDevErr, ErrFormatter>
    UlvarethCritChassisIdErr;
typedef BasicErr<UlvarethPlatformPrefix, UlvarethCritTalvoSerialErrStr, CritDevErr, ErrFormatter>
    UlvarethCritTalvoSerialErr;
typedef BasicErr<UlvarethPlatformPrefix, UlvarethCritBaseMacErrStr, CritDevErr, ErrFormatter>
    UlvarethCritBaseMacErr;

typedef BasicErr<SaskelPlatformPrefix, SaskelCritBaseMacErrStr, CritDevErr, ErrFormatter>
    SaskelCritBaseMacErr;
typedef BasicErr<SaskelPlatformPrefix, SaskelCritTalvoSerialErrStr, CritDevErr, ErrFormatter>
    SaskelCritTalvoSerialErr;

}  // namespace Hal

#endif
