/*
 * Gives the three device error classes their out-of-line destructors and fixed messages. Each
 * what() returns the same text for every instance, so none of these carries the PIC, device or
 * offset the way VoltraneSeepromDevErr does.
 */
#include "dev/can/VoltraneSeepromDevErr.h"

namespace Hal {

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
