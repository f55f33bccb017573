// Numbers written on a program's command line, read strictly: the whole
// word is the number, or it is refused. Nothing is skipped (no blanks, no
// trailing text), and a value beyond the range asked for is refused however
// many digits it has, so that it can never wrap round into the range.
#ifndef HAL_TOOLS_COMMON_STRICTNUMBER_H
#define HAL_TOOLS_COMMON_STRICTNUMBER_H

#include <limits>
#include <string>

#include "base/HexDigit.h"

namespace HalTools {

// `word` as a whole number from `lo` to `hi`. Base 10: an optional sign,
// then decimal digits. Base 16: an optional "0x" or "0X", then hexadecimal
// digits of either case, no sign. False, `out` left as it was, for anything
// else (an empty word included).
inline bool readNumber(const std::string& word, int base, long long lo, long long hi, long long& out) {
    if (base != 10 && base != 16) {
        return false;
    }
    std::size_t at = 0;
    bool negative = false;
    if (base == 10 && at < word.size() && (word[at] == '+' || word[at] == '-')) {
        negative = word[at] == '-';
        ++at;
    }
    if (base == 16 && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        at = 2;
    }
    if (at == word.size()) {
        return false;
    }
    // The magnitude, up to one past the largest any long long has.
    const unsigned long long cap = static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1;
    unsigned long long magnitude = 0;
    for (; at < word.size(); ++at) {
        int digit = Hal::hexDigit(word[at]);
        if (digit < 0 || digit >= base) {
            return false;
        }
        const unsigned long long b = static_cast<unsigned long long>(base);
        const unsigned long long d = static_cast<unsigned long long>(digit);
        if (magnitude > (cap - d) / b) {
            return false;
        }
        magnitude = magnitude * b + d;
    }
    long long value = 0;
    if (!negative) {
        if (magnitude == cap) {
            return false;
        }
        value = static_cast<long long>(magnitude);
    } else if (magnitude > 0) {
        // Inside long long also for its lowest value.
        value = -static_cast<long long>(magnitude - 1) - 1;
    }
    if (value < lo || value > hi) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace HalTools

#endif
