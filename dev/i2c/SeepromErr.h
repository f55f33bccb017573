/*
 * Exceptions SeepromDev throws, each with a fixed message: open and adapter-query failures derive
 * from DevErr, read and write failures from DevIOErr.
 */
#ifndef HAL_DEV_SEEPROMERR_H
#define HAL_DEV_SEEPROMERR_H

#include "core/DevErr.h"

namespace Hal {

// Thrown when the bus node cannot be opened.
class SeepromOpenErr : public DevErr {
public:
    char const* what() const noexcept override { return "SEEPROM Device Open Failure"; }
};

// Thrown when the function query fails or reports no plain I2C transfers.
class SeepromIoctlErr : public DevErr {
public:
    char const* what() const noexcept override { return "SEEPROM Device IOCTL Failure"; }
};

class SeepromRdErr : public DevIOErr {
public:
    char const* what() const noexcept override { return "SEEPROM Read Failure"; }
};

class SeepromWrErr : public DevIOErr {
public:
    char const* what() const noexcept override { return "SEEPROM Write Failure"; }
};

// Reserved: no operation raises it.
class SeepromDetectErr : public DevOpenErr {
public:
    char const* what() const noexcept override { return "SEEPROM Detect Failure"; }
};

}  // namespace Hal

#endif
