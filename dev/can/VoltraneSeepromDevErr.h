#ifndef HAL_DEV_VOLTRANESEEPROMDEVERR_H
#define HAL_DEV_VOLTRANESEEPROMDEVERR_H

#include <sstream>
#include <string>

#include "core/CodedDevErr.h"
#include "core/DevErr.h"

namespace Hal {

// A chassis SEEPROM transfer that could not own the PIC's I2C bus, or whose
// write the SEEPROM refused.
class VoltraneSeepromDevErr : public CodedDevErr {
public:
    explicit VoltraneSeepromDevErr(std::ostringstream& text) : CodedDevErr("VoltraneSeepromDev: ", text) {}
};

// The three below are part of the device's interface for callers that catch
// them; the device itself reports every failure as VoltraneSeepromDevErr or
// passes the CAN device's error on.
class VoltraneSeepromDevLockErr : public DevIOErr {
public:
    ~VoltraneSeepromDevLockErr() override;
    const char* what() const noexcept override;
};

class VoltraneSeepromDevReleaseErr : public DevIOErr {
public:
    ~VoltraneSeepromDevReleaseErr() override;
    const char* what() const noexcept override;
};

class VoltraneSeepromDevI2cErr : public DevIOErr {
public:
    ~VoltraneSeepromDevI2cErr() override;
    const char* what() const noexcept override;
};

}  // namespace Hal

#endif
