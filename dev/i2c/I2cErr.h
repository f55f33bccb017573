#ifndef HAL_DEV_I2CERR_H
#define HAL_DEV_I2CERR_H

#include "core/DevErr.h"
#include "core/ErrnoErr.h"
#include "core/ErrnoStrFormatter.h"

namespace Hal {

extern char const i2cPrefix[];  // "I2C"
extern char const i2cFileIo[];  // "File I/O Error"

// Any failure of an I2C bus node: open, address select, the adapter query,
// a transfer out of retries, a raw access. Carries the system error text.
typedef ErrnoErr<i2cPrefix, i2cFileIo, DevIOErr, ErrnoStrFormatter> I2cFileIoErr;

}  // namespace Hal

#endif
