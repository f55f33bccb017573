/*
 * Builds the exception text behind the "CanPicDev: " prefix. The coded form appends the code in
 * hex, so ("invalid can bus", 3) reads "CanPicDev: invalid can bus (error code:0x3)".
 */
#include "dev/CanDevErr.h"

namespace Hal {

namespace {
const char kPrefix[] = "CanPicDev: ";
}

CanDevErr::CanDevErr(std::ostringstream& text) : message(kPrefix + text.str()), code(0) {}

CanDevErr::CanDevErr(const char* text, int c) : code(c) {
    std::ostringstream os;
    os << kPrefix << text << " (error code:0x" << std::hex << c << ")";
    message = os.str();
}

CanDevErr::~CanDevErr() = default;

const char* CanDevErr::what() const noexcept {
    return message.c_str();
}

int CanDevErr::getCode() const {
    return code;
}

}  // namespace Hal
