#include "pfm/KeyValTokens.h"

#include <cctype>

namespace Hal {

void readKeyValTokens(std::istream& in, std::map<std::string, std::string>& out) {
    std::string token;
    while (in >> token) {
        std::string::size_type eq = token.find('=');
        if (eq == std::string::npos) {
            out.emplace(token, token);
        } else {
            out.emplace(token.substr(0, eq), token.substr(eq + 1));
        }
    }
}

bool parseHex32(std::string const& text, uint32_t& out) {
    std::string::size_type i = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2]))) {
        i = 2;
    }
    uint64_t value = 0;
    bool any = false;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        unsigned digit = (c >= 'a') ? static_cast<unsigned>(c - 'a' + 10) : static_cast<unsigned>(c - '0');
        if (value <= 0xFFFFFFFFull) {
            value = value * 16 + digit;
        }
        any = true;
    }
    out = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
    return any;
}

}  // namespace Hal
