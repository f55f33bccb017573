#ifndef HAL_DEV_VOLTRANESEEPROMERR_H
#define HAL_DEV_VOLTRANESEEPROMERR_H

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"

namespace Hal {

extern const char VoltraneSeepromPrefix[];
extern const char VoltraneMainSeepromErrStr[];
extern const char VoltraneMezzSeepromErrStr[];
extern const char VoltraneAnnuSeepromErrStr[];
extern const char VoltraneFantSeepromErrStr[];
extern const char VoltraneSeepromRegErrStr[];

// Neither copy of a board's SEEPROM segment is valid (or, for the
// annunciator, no annunciator PIC answers). Every detail ends in a newline.
typedef BasicErr<VoltraneSeepromPrefix, VoltraneMainSeepromErrStr, CritDevErr, ErrFormatter>
    VoltraneMainSeepromErr;
typedef BasicErr<VoltraneSeepromPrefix, VoltraneMezzSeepromErrStr, CritDevErr, ErrFormatter>
    VoltraneMezzSeepromErr;
typedef BasicErr<VoltraneSeepromPrefix, VoltraneAnnuSeepromErrStr, CritDevErr, ErrFormatter>
    VoltraneAnnuSeepromErr;
typedef BasicErr<VoltraneSeepromPrefix, VoltraneFantSeepromErrStr, DevIOErr, ErrFormatter>
    VoltraneFantSeepromErr;
// A register number out of range, not supported, or whose field is missing.
typedef BasicErr<VoltraneSeepromPrefix, VoltraneSeepromRegErrStr, DevIOErr, ErrFormatter>
    VoltraneSeepromRegErr;

}  // namespace Hal

#endif
