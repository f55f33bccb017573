// Numbers of the command line, read strictly: the whole word or nothing,
// and never a value that wrapped round into the range.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tools/common/StrictNumber.h"

namespace {

// Checks HalTools::readNumber against a table of words, each with a base, an inclusive range
// lo..hi, whether it must be read and the value it must give. A word is read only if all of it is
// a number in that base and lies in the range. Base 10 allows a leading sign but no 0x prefix.
// Base 16 allows a 0x or 0X prefix but no sign. Base 8 is refused even for its own digits, and
// values past the 64-bit limits are refused.
TEST(StrictNumberTest, WholeWordsInRangeOnly) {
    struct Row {
        const char* word;
        int base;
        long long lo;
        long long hi;
        bool read;
        long long value;
    };
    // 4294967298 and 18446744073709551617 lie just past 2^32 and 2^64, so a reader that wrapped
    // round would land on 2 and 1, inside their ranges; both must still be refused.
    const Row rows[] = {
        {"2", 10, 1, INT_MAX, true, 2},
        {"+04", 10, 1, INT_MAX, true, 4},
        {"-0", 10, 0, 1, true, 0},
        {"", 10, 0, 1, false, 0},
        {"-", 10, -5, 5, false, 0},
        {" 2", 10, 1, INT_MAX, false, 0},
        {"2 ", 10, 1, INT_MAX, false, 0},
        {"2x", 10, 1, INT_MAX, false, 0},
        {"on", 10, 0, 1, false, 0},
        {"0x10", 10, 0, 100, false, 0},
        {"0", 10, 1, INT_MAX, false, 0},
        {"4294967298", 10, 1, INT_MAX, false, 0},
        {"4294967296", 10, 0, 1, false, 0},
        {"9223372036854775807", 10, LLONG_MIN, LLONG_MAX, true, LLONG_MAX},
        {"9223372036854775808", 10, LLONG_MIN, LLONG_MAX, false, 0},
        {"-9223372036854775808", 10, LLONG_MIN, LLONG_MAX, true, LLONG_MIN},
        {"-9223372036854775809", 10, LLONG_MIN, LLONG_MAX, false, 0},
        {"18446744073709551617", 10, LLONG_MIN, LLONG_MAX, false, 0},
        {"0x1F", 16, 0, 255, true, 31},
        {"1f", 16, 0, 255, true, 31},
        {"0X10", 16, 0, 255, true, 16},
        {"ffffffff", 16, 0, 0xffffffffLL, true, 0xffffffffLL},
        {"100000000", 16, 0, 0xffffffffLL, false, 0},
        {"0x", 16, 0, 255, false, 0},
        {"-1", 16, -5, 255, false, 0},
        {"0x0x1", 16, 0, 255, false, 0},
        {"fffffffffffffffff", 16, 0, LLONG_MAX, false, 0},
        {"12", 8, 0, 100, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("'") + row.word + "' base " + std::to_string(row.base));
        // Seeded with -42 so that a refused word which still wrote to out is caught by the next
        // check.
        long long out = -42;
        EXPECT_EQ(row.read, HalTools::readNumber(row.word, row.base, row.lo, row.hi, out));
        EXPECT_EQ(row.read ? row.value : -42, out);
    }
}

}  // namespace
