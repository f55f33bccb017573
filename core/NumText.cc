#include "core/NumText.h"

#include <cctype>
#include <limits>

namespace Hal {

namespace {

int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (!hex) {
        return -1;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The sign and magnitude of the number at the start of `text`; false when
// there is none or its magnitude exceeds `limit`.
bool scan(std::string const& text, bool hex, bool signedType, uint64_t limit, bool& negative,
          uint64_t& magnitude) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    negative = false;
    if (at < text.size() && (text[at] == '+' || (signedType && text[at] == '-'))) {
        negative = text[at] == '-';
        ++at;
    }
    // The "0" of a prefix is a digit in its own right: "0x" with nothing
    // after it is the number 0.
    if (hex && at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        digitValue(text[at + 2], true) >= 0) {
        at += 2;
    }
    const unsigned base = hex ? 16 : 10;
    magnitude = 0;
    bool any = false;
    for (; at < text.size(); ++at) {
        int d = digitValue(text[at], hex);
        if (d < 0) {
            break;
        }
        any = true;
        if (magnitude > (limit - static_cast<uint64_t>(d)) / base) {
            return false;
        }
        magnitude = magnitude * base + static_cast<uint64_t>(d);
    }
    return any;
}

}  // namespace

template <class T>
bool readNum(std::string const& text, T& out, bool hex) {
    typedef std::numeric_limits<T> Lim;
    const uint64_t maxPos = static_cast<uint64_t>(Lim::max());
    // The magnitude of the most negative value, for a signed type.
    const uint64_t maxNeg = Lim::is_signed ? maxPos + 1 : 0;
    bool negative = false;
    uint64_t magnitude = 0;
    if (!scan(text, hex, Lim::is_signed, Lim::is_signed ? maxNeg : maxPos, negative, magnitude)) {
        return false;
    }
    if (negative) {
        // -0 is 0; otherwise the complement within the type's range.
        out = magnitude == 0 ? T(0) : static_cast<T>(-static_cast<int64_t>(magnitude - 1) - 1);
        return true;
    }
    if (magnitude > maxPos) {
        return false;
    }
    out = static_cast<T>(magnitude);
    return true;
}

template bool readNum<int>(std::string const&, int&, bool);
template bool readNum<unsigned int>(std::string const&, unsigned int&, bool);
template bool readNum<unsigned short>(std::string const&, unsigned short&, bool);

bool readMacGroups(std::string const& text, std::vector<uint8_t>& out, std::size_t most) {
    out.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t colon = text.find(':', at);
        std::size_t end = colon == std::string::npos ? text.size() : colon;
        if (out.size() == most) {
            return false;
        }
        unsigned value = 0;
        readNum(text.substr(at, end - at), value, true);
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        if (colon == std::string::npos) {
            break;
        }
        at = colon + 1;
    }
    return true;
}

}  // namespace Hal
