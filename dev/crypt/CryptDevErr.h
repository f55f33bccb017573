#ifndef HAL_DEV_CRYPTDEVERR_H
#define HAL_DEV_CRYPTDEVERR_H

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "core/ErrnoErr.h"
#include "core/ErrnoStrFormatter.h"

namespace Hal {

// Every failure of a secure-memory chip accessor.
class CryptDevErr : public DevErr {
public:
    ~CryptDevErr() override = default;
};

extern char const CryptDevPrefix[];          // "Security EEPROM"
extern char const CryptDevOpenErrStr[];      // "open error"
extern char const CryptDevWrErrStr[];        // "write error"
extern char const CryptDevDtctErrStr[];      // "unrecognized device detected"
extern char const CryptDevParmErrStr[];      // "invalid parameter"
extern char const CryptDevI2cLockErrStr[];   // "I2C can bus locking failed"
extern char const CryptDevI2cCmdErrStr[];    // "I2C can command error response"

// The bus node cannot be queried or does no plain I2C transfers.
typedef ErrnoErr<CryptDevPrefix, CryptDevOpenErrStr, CryptDevErr, ErrnoStrFormatter> CryptDevOpenErr;
// A failed I2C transfer, reads included; the detail is the system error text.
typedef BasicErr<CryptDevPrefix, CryptDevWrErrStr, CryptDevErr, ErrFormatter> CryptDevWrErr;
// No known model answers.
typedef BasicErr<CryptDevPrefix, CryptDevDtctErrStr, CryptDevErr, ErrFormatter> CryptDevDtctErr;
// A bad command, zone, key set, password set, attempts byte or length.
typedef BasicErr<CryptDevPrefix, CryptDevParmErrStr, CryptDevErr, ErrFormatter> CryptDevParmErr;
// The PIC refused its I2C bus.
typedef BasicErr<CryptDevPrefix, CryptDevI2cLockErrStr, CryptDevErr, ErrFormatter> CryptDevI2cLockErr;
// A data byte through the PIC answered a non-zero status.
typedef BasicErr<CryptDevPrefix, CryptDevI2cCmdErrStr, CryptDevErr, ErrFormatter> CryptDevI2cCmdErr;

}  // namespace Hal

#endif
