#include "dev/VoltraneSeepromDevErr.h"

namespace Hal {

VoltraneSeepromDevErr::VoltraneSeepromDevErr(std::ostringstream& text)
    : message("VoltraneSeepromDev: " + text.str()) {}

VoltraneSeepromDevErr::~VoltraneSeepromDevErr() = default;

const char* VoltraneSeepromDevErr::what() const noexcept {
    return message.c_str();
}

VoltraneSeepromDevLockErr::~VoltraneSeepromDevLockErr() = default;

const char* VoltraneSeepromDevLockErr::what() const noexcept {
    return "Voltrane SEEPROM device I2C bus lock failure";
}

VoltraneSeepromDevReleaseErr::~VoltraneSeepromDevReleaseErr() = default;

const char* VoltraneSeepromDevReleaseErr::what() const noexcept {
    return "Voltrane SEEPROM device I2C bus release failure";
}

VoltraneSeepromDevI2cErr::~VoltraneSeepromDevI2cErr() = default;

const char* VoltraneSeepromDevI2cErr::what() const noexcept {
    return "Voltrane SEEPROM device I2C command failure";
}

}  // namespace Hal
