/*
 * Defines the prefix and messages that the VoltraneSeeprom error typedefs take as template
 * arguments. The header declares them extern so that every translation unit names these same
 * arrays.
 */
#include "dev/can/VoltraneSeepromErr.h"

namespace Hal {

const char VoltraneSeepromPrefix[] = "VoltraneSeeprom";
const char VoltraneMainSeepromErrStr[] = "invalid primary and secondary Mainboard segments";
const char VoltraneMezzSeepromErrStr[] = "invalid primary and secondary Mezzanine segments";
const char VoltraneAnnuSeepromErrStr[] = "invalid primary and secondary Annunciator segments";
const char VoltraneFantSeepromErrStr[] = "invalid primary and secondary Fan Tray segments";
// Shared by every register failure: a number out of range, one not supported, or a missing field.
const char VoltraneSeepromRegErrStr[] = "Register invalid, not found or supported";

}  // namespace Hal
