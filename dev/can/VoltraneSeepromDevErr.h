#ifndef HAL_DEV_VOLTRANESEEPROMDEVERR_H
#define HAL_DEV_VOLTRANESEEPROMDEVERR_H

#include <sstream>
#include <string>

#include "core/DevErr.h"

namespace Hal {

// A chassis SEEPROM transfer that could not own the PIC's I2C bus, or whose
// write the SEEPROM refused.
class VoltraneSeepromDevErr : public DevErr {
public:
    explicit VoltraneSeepromDevErr(std::ostringstream& text);
    ~VoltraneSeepromDevErr() override;
    const char* what() const noexcept override;

private:
    std::string message;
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
