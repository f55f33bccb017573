#include "core/CodedDevErr.h"

#include <cstdint>

namespace Hal {

CodedDevErr::CodedDevErr(const char* prefix, std::string const& text) : message(prefix + text), code(0) {}

CodedDevErr::CodedDevErr(const char* prefix, std::ostringstream& text) : CodedDevErr(prefix, text.str()) {}

CodedDevErr::CodedDevErr(const char* prefix, const char* text, int c) : code(c) {
    std::ostringstream os;
    // Negative codes (a daemon's -1, a peer's -errno) show as their 32-bit
    // pattern, as they always have.
    os << prefix << text << " (error code:0x" << std::hex << static_cast<uint32_t>(c) << ")";
    message = os.str();
}

CodedDevErr::~CodedDevErr() = default;

const char* CodedDevErr::what() const noexcept {
    return message.c_str();
}

int CodedDevErr::getCode() const {
    return code;
}

}  // namespace Hal
