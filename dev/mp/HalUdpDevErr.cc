/*
 * Builds error text behind the shared prefix: streamed text as it stands with code 0, or given
 * text plus its hexadecimal code.
 */
#include "dev/HalUdpDevErr.h"

#include <cstdint>

namespace Hal {

namespace {
const char kPrefix[] = "HalUdpDev: ";
}

HalUdpDevErr::HalUdpDevErr(std::ostringstream& text) : message(kPrefix + text.str()), code(0) {}

HalUdpDevErr::HalUdpDevErr(const char* text, int c) : code(c) {
    std::ostringstream os;
    // The 32-bit cast makes -1 print as ffffffff.
    os << kPrefix << text << " (error code:0x" << std::hex << static_cast<uint32_t>(c) << ")";
    message = os.str();
}

HalUdpDevErr::~HalUdpDevErr() = default;

const char* HalUdpDevErr::what() const noexcept {
    return message.c_str();
}

int HalUdpDevErr::getCode() const {
    return code;
}

}  // namespace Hal
