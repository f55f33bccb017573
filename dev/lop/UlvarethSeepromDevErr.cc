/*
 * Builds the prefixed message once, so what() returns storage owned by the exception; the
 * not-programmed subclass reuses these constructors unchanged.
 */
#include "dev/lop/UlvarethSeepromDevErr.h"

namespace Hal {

namespace {
char const kPrefix[] = "UlvarethSeepromDev: ";
}

UlvarethSeepromDevErr::UlvarethSeepromDevErr(std::string const& text) : message(kPrefix + text) {}

UlvarethSeepromDevErr::UlvarethSeepromDevErr(std::ostringstream const& text)
    : message(kPrefix + text.str()) {}

UlvarethSeepromDevErr::~UlvarethSeepromDevErr() = default;

char const* UlvarethSeepromDevErr::what() const noexcept {
    return message.c_str();
}

// Defining this destructor out of line gives the subclass a home file for its vtable.
UlvarethSeepromPgmErr::~UlvarethSeepromPgmErr() = default;

}  // namespace Hal
