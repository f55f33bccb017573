/*
 * Errors of the board CPLD over I2C, each with a fixed message; I2cCpld throws the read and write
 * errors when a register byte fails.
 */
#ifndef HAL_DEV_I2CCPLDERR_H
#define HAL_DEV_I2CCPLDERR_H

#include "core/DevErr.h"

namespace Hal {

// Thrown when any byte of a register read fails; the underlying error is only logged.
class I2cCpldRdErr : public DevIOErr {
public:
    char const* what() const noexcept override { return "I2C CPLD read failure"; }
};

// The same for a register write.
class I2cCpldWrErr : public DevIOErr {
public:
    char const* what() const noexcept override { return "I2C CPLD write failure"; }
};

// Reserved, as are the three below: no operation raises them.
class I2cCpldOpenErr : public DevErr {
public:
    char const* what() const noexcept override { return "I2C CPLD device open failure"; }
};

class I2cCpldIoctlErr : public DevErr {
public:
    char const* what() const noexcept override { return "I2C CPLD device IOCTL failure"; }
};

class I2cCpldSmbusErr : public DevErr {
public:
    char const* what() const noexcept override { return "I2C CPLD device SMBUS failure"; }
};

class I2cCpldDetectErr : public DevOpenErr {
public:
    char const* what() const noexcept override { return "I2C CPLD detect failure"; }
};

}  // namespace Hal

#endif
