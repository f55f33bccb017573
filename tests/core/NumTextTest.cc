// The number and MAC readers of the key=value texts: one table each. A
// failed read must leave the target as it was (a stream would store 0 or
// the type's limit).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/NumText.h"

namespace numtext {

const long long kUntouched = 777;

// Reads into a target preset to 777; `value` gets the target afterwards.
template <class T>
bool readAs(std::string const& text, bool hex, long long& value) {
    T target = static_cast<T>(kUntouched);
    bool ok = Hal::readNum(text, target, hex);
    value = static_cast<long long>(target);
    return ok;
}

TEST(NumText, ReadsLikeAnExtractionButNeverStoresAFailure) {
    enum Type { I32, U32, U16 };
    struct Row {
        char const* text;
        Type type;
        bool hex;
        long long want;  // kUntouched: no number read
    } rows[] = {
        // Decimal: leading zeros are no octal, the number stops at the
        // first foreign character.
        {"070", U16, false, 70},
        {"12ab", U16, false, 12},
        {"ab", U16, false, kUntouched},
        {"", U16, false, kUntouched},
        {" \t5\r", U16, false, 5},
        {"+7", U16, false, 7},
        {"65535", U16, false, 65535},
        {"65536", U16, false, kUntouched},
        {"70000", U16, false, kUntouched},
        {"4294967295", U32, false, 4294967295LL},
        {"4294967296", U32, false, kUntouched},
        {"99999999999999999999999", I32, false, kUntouched},
        // A minus sign only for int.
        {"-5", U16, false, kUntouched},
        {"-5", U32, false, kUntouched},
        {"-5", I32, false, -5},
        {"-0", I32, false, 0},
        {"- 5", I32, false, kUntouched},
        {"2147483647", I32, false, INT_MAX},
        {"2147483648", I32, false, kUntouched},
        {"-2147483648", I32, false, INT_MIN},
        {"-2147483649", I32, false, kUntouched},
        // Hexadecimal, with or without its prefix.
        {"0x1f", I32, true, 31},
        {"1f", I32, true, 31},
        {"0X1F", I32, true, 31},
        {"1fz", I32, true, 31},
        {"0x", I32, true, 0},
        {"0xg", I32, true, 0},
        {"x1", I32, true, kUntouched},
        {"0x1f", I32, false, 0},
        {"7fffffff", I32, true, INT_MAX},
        {"80000000", I32, true, kUntouched},
        {"80000001", I32, true, kUntouched},
        {"-7fffffff", I32, true, -0x7fffffff},
        {"-80000000", I32, true, INT_MIN},
        {"ffffffff", U32, true, 0xffffffffLL},
        {"ffff", U16, true, 0xffff},
        {"10000", U16, true, kUntouched},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(std::string(r.text) + (r.hex ? " (hex)" : ""));
        long long got = 0;
        bool ok = r.type == I32   ? readAs<int>(r.text, r.hex, got)
                  : r.type == U32 ? readAs<unsigned int>(r.text, r.hex, got)
                                  : readAs<unsigned short>(r.text, r.hex, got);
        EXPECT_EQ(r.want, got);
        EXPECT_EQ(r.want != kUntouched, ok);
    }
}

TEST(NumText, MacGroupsAreHexLowBytesAtMostSix) {
    typedef std::vector<uint8_t> Bytes;
    struct Row {
        char const* text;
        bool ok;
        Bytes bytes;
    } rows[] = {
        {"00:01:d7:a0:b1:c2", true, {0x00, 0x01, 0xd7, 0xa0, 0xb1, 0xc2}},
        {"0:1:2", true, {0, 1, 2}},
        {"1ff:2", true, {0xff, 0x02}},
        {"00::01", true, {0, 0, 1}},
        {"0:1:", true, {0, 1}},  // a trailing ":" adds no group
        {"0x1f:zz:7g", true, {0x1f, 0, 7}},
        {"", true, {}},
        {"ffffffffff:1", true, {0, 1}},  // a group beyond 32 bits reads as none
        {"0:1:2:3:4:5:6", false, {0, 1, 2, 3, 4, 5}},
        {":::::::", false, {0, 0, 0, 0, 0, 0}},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.text);
        Bytes out = {9, 9, 9};
        EXPECT_EQ(r.ok, Hal::readMacGroups(r.text, out));
        EXPECT_EQ(r.bytes, out);
    }
}

}  // namespace numtext
