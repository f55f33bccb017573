/*
 * Builds the message once, from a fixed prefix and the given text, so what() hands out a pointer
 * that stays valid for the exception's life.
 */
#include "dev/SaskelSeepromDevErr.h"

namespace Hal {

namespace {
const char kPrefix[] = "SaskelSeepromDev: ";
}

SaskelSeepromDevErr::SaskelSeepromDevErr(std::string const& text) : message(kPrefix + text) {}

SaskelSeepromDevErr::SaskelSeepromDevErr(std::ostringstream& text) : message(kPrefix + text.str()) {}

SaskelSeepromDevErr::~SaskelSeepromDevErr() = default;

const char* SaskelSeepromDevErr::what() const noexcept {
    return message.c_str();
}

}  // namespace Hal
