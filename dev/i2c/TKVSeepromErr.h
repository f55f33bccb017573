/*
 * Exceptions for TKVSeeprom and its users, each with a fixed message. The open, ioctl and SMBus
 * failures derive from DevErr, the detect failure from DevOpenErr, and the read and write failures
 * from DevIOErr.
 */
#ifndef HAL_DEV_TKVSEEPROMERR_H
#define HAL_DEV_TKVSEEPROMERR_H

#include "core/DevErr.h"

namespace Hal {

// Offered to the users of TKVSeeprom; its own operations raise only the read
// and write failures.
class TKVSeepromOpenErr : public DevErr {
public:
    char const* what() const noexcept override { return "TKV SEEPROM device open failure"; }
};

class TKVSeepromIoctlErr : public DevErr {
public:
    char const* what() const noexcept override { return "TKV SEEPROM device IOCTL failure"; }
};

class TKVSeepromSmbusErr : public DevErr {
public:
    char const* what() const noexcept override { return "TKV SEEPROM device SMBUS failure"; }
};

// Thrown by TKVSeeprom::read for a negative length or a byte that cannot be read.
class TKVSeepromRdErr : public DevIOErr {
public:
    char const* what() const noexcept override { return "TKV SEEPROM read failure"; }
};

// Thrown by TKVSeeprom::write for a range past 0xFFFF, a failed byte, or a failed checksum update.
class TKVSeepromWrErr : public DevIOErr {
public:
    char const* what() const noexcept override { return "TKV SEEPROM write failure"; }
};

class TKVSeepromDetectErr : public DevOpenErr {
public:
    char const* what() const noexcept override { return "TKV SEEPROM detect failure"; }
};

}  // namespace Hal

#endif
