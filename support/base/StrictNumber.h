#ifndef HAL_BASE_STRICTNUMBER_H
#define HAL_BASE_STRICTNUMBER_H

#include <cerrno>
#include <cstdlib>

namespace Hal {

// A number typed by a user, read whole: an optional sign, then the digits of
// `base` (as strtoll takes it: 10, 16 with an optional "0x", or 0 for C's
// rule: "0x" hexadecimal, a leading 0 octal, else decimal), and nothing
// else: no white space, no second sign, no trailing character. True, with `value`,
// when the word is such a number from `min` to `max`; false for anything
// else, a value past what long long holds included. `value` is left alone
// on false.
//
// atoi and strtol without these checks read "on" or "2x" as 0 or 2 and wrap
// large values round, so that a typo selects something nobody asked for.
inline bool strictNumber(char const* text, long long min, long long max, long long& value, int base = 10) {
    if (text == nullptr) {
        return false;
    }
    char const first = (text[0] == '-' || text[0] == '+') ? text[1] : text[0];
    bool const digitFirst =
        (first >= '0' && first <= '9') ||
        (base == 16 && ((first >= 'a' && first <= 'f') || (first >= 'A' && first <= 'F')));
    if (!digitFirst) {
        return false;
    }
    char* end = nullptr;
    int const saved = errno;
    errno = 0;
    long long const v = std::strtoll(text, &end, base);
    bool const overflow = errno == ERANGE;
    errno = saved;
    if (overflow || end == text || *end != '\0' || v < min || v > max) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace Hal

#endif
