/*
 * Defines the shared prefix and the message texts that each secure-memory chip error type in
 * CryptDevErr.h names as template arguments.
 */
#include "dev/crypt/CryptDevErr.h"

namespace Hal {

char const CryptDevPrefix[] = "Security EEPROM";
char const CryptDevOpenErrStr[] = "open error";
char const CryptDevWrErrStr[] = "write error";
char const CryptDevDtctErrStr[] = "unrecognized device detected";
char const CryptDevParmErrStr[] = "invalid parameter";
char const CryptDevI2cLockErrStr[] = "I2C can bus locking failed";
char const CryptDevI2cCmdErrStr[] = "I2C can command error response";

}  // namespace Hal
