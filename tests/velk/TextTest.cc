// Column values as text: buffer sizes, printing and parsing of the three
// byte-string forms.
#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stats/velk.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Each size includes the terminating NUL. TEXT of 49 bytes needs 50. DOTTED of 4 bytes needs 16:
// up to three digits and a dot or the NUL per byte. HEX of 6 bytes needs 18: two digits and a
// colon or the NUL per byte. BITS of 2 bytes needs 20: nine characters and a space or the NUL per
// byte. INT and UINT need 24 whatever their size, HIDDEN needs just 1, and the unknown type 9
// gives 0.
TEST(VelkText, BufferSizes) {
    struct Case {
        uint32_t type, size;
        size_t want;
    } const cases[] = {
        {VELK_TYPE_HIDDEN, 7, 1}, {VELK_TYPE_INT, 1, 24},
        {VELK_TYPE_UINT, 8, 24},  {VELK_TYPE_TEXT, 49, 50},
        {VELK_TYPE_BITS, 2, 20},  {VELK_TYPE_DOTTED, 4, 16},
        {VELK_TYPE_HEX, 6, 18},   {9, 4, 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.want, velk_strlen(c.type, c.size)) << c.type << "/" << c.size;
    }
}

TEST(VelkText, Printing) {
    struct Case {
        uint32_t type;
        Bytes value;
        char const* want;
    } const cases[] = {
        {VELK_TYPE_DOTTED, {0x0A, 0x00, 0x00, 0x01}, "10.0.0.1"},
        {VELK_TYPE_DOTTED, {0xC0, 0xA8, 0x01, 0x14}, "192.168.1.20"},
        {VELK_TYPE_HEX, {0x0A, 0x00, 0x00, 0x01}, "0A:00:00:01"},
        {VELK_TYPE_HEX, {0x00, 0x1A, 0x2B}, "00:1A:2B"},
        {VELK_TYPE_BITS, {0x80}, "1000:0000"},
        {VELK_TYPE_BITS, {0xA5, 0x0F}, "1010:0101 0000:1111"},
    };
    // HEX prints upper-case digits separated by colons. BITS prints each byte high bit first, with
    // a colon between the nibbles and a space between bytes.
    for (Case const& c : cases) {
        auto size = static_cast<uint32_t>(c.value.size());
        // The buffer is exactly the reported size and pre-filled with '#', so any '#' left before
        // the NUL fails the string comparison.
        std::string buf(velk_strlen(c.type, size), '#');
        EXPECT_EQ(0, velk_print(c.value.data(), &buf[0], c.type, size));
        EXPECT_STREQ(c.want, buf.c_str());
        // The text and its NUL fill the buffer the size asks for, or less.
        EXPECT_LE(strlen(buf.c_str()) + 1, buf.size());
    }
    char empty[4] = "xyz";
    int32_t v = 5;
    // A size of 0 prints an empty string and succeeds even for INT. A 4-byte INT value is refused
    // with EINVAL, and so is a null value.
    EXPECT_EQ(0, velk_print(&v, empty, VELK_TYPE_INT, 0));
    EXPECT_STREQ("", empty);
    errno = 0;
    EXPECT_EQ(-1, velk_print(&v, empty, VELK_TYPE_INT, 4));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(-1, velk_print(nullptr, empty, VELK_TYPE_HEX, 4));
}

TEST(VelkText, Parsing) {
    struct Case {
        char const* text;
        uint32_t type, size;
        bool ok;
        Bytes want;    // the value, when it parses
        size_t stop;  // where the end position points
    } const cases[] = {
        {"10.0.0.1", VELK_TYPE_DOTTED, 4, true, {0x0A, 0x00, 0x00, 0x01}, 8},
        {"300.1.1.1", VELK_TYPE_DOTTED, 4, true, {0x2C, 0x01, 0x01, 0x01}, 9},
        {"10.0.0", VELK_TYPE_DOTTED, 4, false, {}, 6},
        {"10..0.1", VELK_TYPE_DOTTED, 4, false, {}, 3},
        {"1000.0.0.1", VELK_TYPE_DOTTED, 4, false, {}, 3},
        {".1.2.3", VELK_TYPE_DOTTED, 4, false, {}, 0},
        {"1.2.3.", VELK_TYPE_DOTTED, 3, false, {}, 5},
        {"1.2.3.4", VELK_TYPE_DOTTED, 3, false, {}, 5},
        {"1.2 3", VELK_TYPE_DOTTED, 3, false, {}, 3},
        {"", VELK_TYPE_DOTTED, 1, false, {}, 0},
        {"00:1a:2B", VELK_TYPE_HEX, 3, true, {0x00, 0x1A, 0x2B}, 8},
        {"00:1A", VELK_TYPE_HEX, 3, false, {}, 0},
        {"00-1A-2B", VELK_TYPE_HEX, 3, false, {}, 2},
        {"00:1G:2B", VELK_TYPE_HEX, 3, false, {}, 4},
        {"1010:0101", VELK_TYPE_BITS, 1, true, {0xA5}, 9},
        {"1010:0102", VELK_TYPE_BITS, 1, false, {}, 8},
        {"1010:0101 0000:1111", VELK_TYPE_BITS, 2, true, {0xA5, 0x0F}, 19},
        {"1010:0101:0000:1111", VELK_TYPE_BITS, 2, false, {}, 9},
        {"", VELK_TYPE_HEX, 0, true, {}, 0},
        {"1", VELK_TYPE_DOTTED, 0, false, {}, 0},
        {"1", VELK_TYPE_INT, 4, false, {}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // A guard byte past the value shows any write beyond it.
        Bytes value(c.size + 1, 0xEE);
        char const* end = nullptr;
        errno = 0;
        int rc = velk_parse(c.text, &end, value.data(), c.type, c.size);
        // On failure only errno and the guard byte are checked, not the value bytes.
        EXPECT_EQ(c.ok ? 0 : -1, rc);
        EXPECT_EQ(c.text + c.stop, end);
        EXPECT_EQ(0xEE, value.back());
        if (c.ok) {
            EXPECT_EQ(c.want, Bytes(value.begin(), value.end() - 1));
        } else {
            EXPECT_EQ(EINVAL, errno);
        }
    }
    // A null text or a null value is refused; these calls also pass a null end pointer.
    unsigned char one;
    EXPECT_EQ(-1, velk_parse(nullptr, nullptr, &one, VELK_TYPE_HEX, 1));
    EXPECT_EQ(-1, velk_parse("00", nullptr, nullptr, VELK_TYPE_HEX, 1));
}

}  // namespace
