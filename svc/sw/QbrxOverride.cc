/*
 * Reads the same "/QBRX" path as QBRXStateFile, here as an override, parsing its first token as an
 * unsigned 32-bit decimal. The string overload wraps the text in a stream so both share one
 * parser.
 */
#include "svc/sw/QbrxOverride.h"

#include <cctype>
#include <fstream>
#include <limits>
#include <sstream>

#include "base/HalRoot.h"

namespace Hal {

char const kQbrxOverridePath[] = "/QBRX";

std::optional<uint32_t> leadingUnsigned(std::istream& in) {
    std::istream::int_type c = in.get();
    while (c != std::istream::traits_type::eof() && std::isspace(c) != 0) {
        c = in.get();
    }
    if (c == std::istream::traits_type::eof() || std::isdigit(c) == 0) {
        return std::nullopt;
    }
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    uint32_t value = 0;
    // The loop also consumes the first non-digit after the number.
    for (; c != std::istream::traits_type::eof() && std::isdigit(c) != 0; c = in.get()) {
        const auto digit = static_cast<uint32_t>(c - '0');
        // The check runs before the multiply, so value never wraps. With value 429496729, digit 5
        // passes and gives 4294967295, but digit 6 gives a bound of (4294967295-6)/10 = 429496728
        // and is refused.
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::optional<uint32_t> leadingUnsigned(std::string const& text) {
    std::istringstream in(text);
    return leadingUnsigned(in);
}

std::optional<uint32_t> qbrxOverride() {
    std::ifstream file(rootedPath(kQbrxOverridePath));
    if (!file) {
        return std::nullopt;
    }
    return leadingUnsigned(file);
}

}  // namespace Hal
