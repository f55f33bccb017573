/*
 * Builds the error's text by putting the class name before the collected stream text, and returns
 * it from what().
 */
#include "dev/VoltraneCpldDevErr.h"

namespace Hal {

VoltraneCpldDevErr::VoltraneCpldDevErr(std::ostringstream& text) : message("VoltraneCpldDev: " + text.str()) {}

VoltraneCpldDevErr::~VoltraneCpldDevErr() = default;

const char* VoltraneCpldDevErr::what() const noexcept {
    return message.c_str();
}

}  // namespace Hal
