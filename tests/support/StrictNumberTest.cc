// Numbers typed by users: the whole word, in its range, or nothing.
#include <gtest/gtest.h>

#include <climits>

#include "base/StrictNumber.h"

namespace {

// Each row runs strictNumber on its text, range and base. Accepted rows must write exactly their
// value, and refused rows must leave the output alone.
TEST(StrictNumber, TakesTheWholeWordInItsRangeOrNothing) {
    // min and max bound the result inclusively: "63" passes with max 63, while "2" fails with max
    // 1.
    struct Case {
        char const* text;
        int base;
        long long min, max;
        bool ok;
        long long value;
    };
    // 4294967298 is 2^32 + 2. Cut to 32 bits it would read as 2, which lies inside 1..16, so that
    // row is refused only if the whole value is range-checked.
    Case const cases[] = {
        {"0", 10, 0, 1, true, 0},
        {"1", 10, 0, 1, true, 1},
        {"63", 10, 0, 63, true, 63},
        {"-1", 10, -5, 5, true, -1},
        {"007", 10, 0, 10, true, 7},
        {"+1", 10, 0, 1, true, 1},
        // Words that atoi or strtol would have taken as a number.
        {"on", 10, 0, 1, false, 0},
        {"2x", 10, 0, 63, false, 0},
        {" 1", 10, 0, 1, false, 0},
        {"1 ", 10, 0, 1, false, 0},
        {"+-1", 10, -1, 1, false, 0},
        {"-+1", 10, -1, 1, false, 0},
        {"", 10, 0, 1, false, 0},
        {"-", 10, -1, 1, false, 0},
        {"0x10", 10, 0, 100, false, 0},
        // Outside the range, also past 32 and 64 bits.
        {"2", 10, 0, 1, false, 0},
        {"-1", 10, 0, 1, false, 0},
        {"4294967298", 10, 1, 16, false, 0},
        {"99999999999999999999", 10, 0, LLONG_MAX, false, 0},
        {"9223372036854775807", 10, LLONG_MIN, LLONG_MAX, true, LLONG_MAX},
        {"-9223372036854775808", 10, LLONG_MIN, LLONG_MAX, true, LLONG_MIN},
        {"-9223372036854775809", 10, LLONG_MIN, LLONG_MAX, false, 0},
        // C's rule for base 0.
        {"0x1f", 0, 0, 255, true, 31},
        {"0X1F", 0, 0, 255, true, 31},
        {"020", 0, 0, 255, true, 16},
        {"08", 0, 0, 255, false, 0},
        {"0x", 0, 0, 255, false, 0},
        {"0xffffffff", 0, 0, 0xFFFFFFFFll, true, 0xFFFFFFFFll},
        {"0x100000000", 0, 0, 0xFFFFFFFFll, false, 0},
        {"ff", 16, 0, 255, true, 255},
        {"0X10", 16, 0, 255, true, 16},
        {"0x0x1", 16, 0, 255, false, 0},
        {"100000000", 16, 0, 0xFFFFFFFFll, false, 0},
        {"-1", 16, 0, 255, false, 0},
    };
    // v starts at -99, a value no accepted row expects. A refused call that still writes v, or an
    // accepted one that does not, fails the second check.
    for (Case const& c : cases) {
        long long v = -99;
        EXPECT_EQ(Hal::strictNumber(c.text, c.min, c.max, v, c.base), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(v, c.ok ? c.value : -99) << "'" << c.text << "'";
    }
    long long v = 0;
    // This four-argument call uses strictNumber's default base, and null text is refused rather
    // than read.
    EXPECT_FALSE(Hal::strictNumber(nullptr, 0, 1, v));
}

}  // namespace
