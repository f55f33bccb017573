#include "dev/LumoctlClntDevErr.h"

#include <cstdint>

namespace Hal {

char const lumoClntDev[] = "LumoClntDev";
char const lumoClntDevBadParm[] = "Bad Parameter";

namespace {
const char kPrefix[] = "LumoctlClntDev: ";
}

LumoctlClntDevErr::LumoctlClntDevErr(std::ostringstream& text) : message(kPrefix + text.str()), code(0) {}

LumoctlClntDevErr::LumoctlClntDevErr(const char* text, int c) : code(c) {
    std::ostringstream os;
    os << kPrefix << text << " (error code:0x" << std::hex << static_cast<uint32_t>(c) << ")";
    message = os.str();
}

LumoctlClntDevErr::~LumoctlClntDevErr() = default;

const char* LumoctlClntDevErr::what() const noexcept {
    return message.c_str();
}

int LumoctlClntDevErr::getCode() const {
    return code;
}

}  // namespace Hal
