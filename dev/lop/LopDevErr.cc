/*
 * Builds LopDevErr messages behind the "LopDev: " prefix. The coded form appends its code in
 * hexadecimal, so code 26 ends in "(error code:0x1a)", and what() returns the stored text.
 */
#include "dev/LopDevErr.h"

namespace Hal {

namespace {
const char kPrefix[] = "LopDev: ";
}

LopDevErr::LopDevErr(std::ostringstream& text) : message(kPrefix + text.str()), code(0) {}

LopDevErr::LopDevErr(const char* text, int c) : code(c) {
    std::ostringstream os;
    os << kPrefix << text << " (error code:0x" << std::hex << c << ")";
    message = os.str();
}

LopDevErr::~LopDevErr() = default;

const char* LopDevErr::what() const noexcept {
    return message.c_str();
}

int LopDevErr::getCode() const {
    return code;
}

}  // namespace Hal
