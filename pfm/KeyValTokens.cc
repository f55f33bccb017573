/*
 * Turns the whitespace-separated key=value text of the board cache into a map, splitting each
 * token at its first '=', and parses 32-bit hexadecimal numbers that saturate instead of wrapping.
 */
#include "pfm/KeyValTokens.h"

#include <cctype>

namespace Hal {

void readKeyValTokens(std::istream& in, std::map<std::string, std::string>& out) {
    std::string token;
    std::string key;
    std::string value;
    while (in >> token) {
        if (splitKeyValToken(token, key, value)) {
            out.emplace(key, value);
        } else {
            // A bare token such as "debug" is stored under itself, unless that key is already
            // present.
            out.emplace(token, token);
        }
    }
}

bool splitKeyValToken(std::string const& token, std::string& key, std::string& value) {
    std::string::size_type eq = token.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    key.assign(token, 0, eq);
    value.assign(token, eq + 1, std::string::npos);
    return true;
}

bool parseHex32(std::string const& text, uint32_t& out) {
    std::string::size_type i = 0;
    // The prefix is skipped only when a hex digit follows, so "0x" alone parses its leading 0 and
    // returns true.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2]))) {
        i = 2;
    }
    uint64_t value = 0;
    bool any = false;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        unsigned digit = (c >= 'a') ? static_cast<unsigned>(c - 'a' + 10) : static_cast<unsigned>(c - '0');
        // Accumulation stops once the value is past 32 bits, so the 64-bit value cannot wrap:
        // "0x123456789" ends at 0x123456789 and saturates.
        if (value <= 0xFFFFFFFFull) {
            value = value * 16 + digit;
        }
        any = true;
    }
    out = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
    return any;
}

}  // namespace Hal
