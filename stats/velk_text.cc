// Column values as text: the buffer a value's text needs, and the three
// byte-string forms (base-2 digits in groups of four, dotted decimal,
// colon-separated hexadecimal) both ways. Integers and text columns are the
// caller's to print and parse; only their buffer sizes come from here.
#include <errno.h>
#include <string.h>

#include "base/HexDigit.h"
#include "stats/velk_internal.h"

namespace {

// Upper case, so byte 0xAB prints as "AB".
char const kHex[] = "0123456789ABCDEF";

// *end is left at the offending character, or at the start of the text when the whole length is
// wrong.
int failAt(char const* at, char const** end) {
    if (end != nullptr) {
        *end = at;
    }
    errno = EINVAL;
    return -1;
}

// *end is left at the terminating NUL.
int doneAt(char const* at, char const** end) {
    if (end != nullptr) {
        *end = at;
    }
    return 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

using Hal::hexDigit;

// Groups of one to three decimal digits separated by single dots, one per
// byte, each taken modulo 256.
int parseDotted(char const* text, char const** end, unsigned char* out, uint32_t size) {
    // For example, "10.0.300" with size 3 gives {10, 0, 44}, because 300 % 256 is 44. "1.2" with
    // size 3 fails at the NUL, and a trailing "1.2." fails at the NUL after the dot. Bytes are
    // written as they are parsed, so a failure can leave out partly filled.
    char const* p = text;
    uint32_t n = 0;
    for (;;) {
        if (!isDigit(*p)) {
            return failAt(p, end);
        }
        unsigned value = 0;
        for (int digits = 0; isDigit(*p); ++digits, ++p) {
            // A fourth digit in one group fails, which keeps value at most 999.
            if (digits == 3) {
                return failAt(p, end);
            }
            value = value * 10 + static_cast<unsigned>(*p - '0');
        }
        out[n++] = static_cast<unsigned char>(value % 256);
        if (*p == '\0') {
            return n == size ? doneAt(p, end) : failAt(p, end);
        }
        // A group beyond the value's bytes has no place to go.
        if (*p != '.' || n == size) {
            return failAt(p, end);
        }
        ++p;
    }
}

// Pairs of hexadecimal digits separated by ":".
int parseHex(char const* text, char const** end, unsigned char* out, uint32_t size) {
    // Size is at least 1 here because velk_parse handles 0. Size 2 must be exactly "AB:CD", 5
    // characters. Checking the length first means p[1] never reads past the NUL.
    if (strlen(text) != static_cast<size_t>(size) * 3 - 1) {
        return failAt(text, end);
    }
    char const* p = text;
    for (uint32_t i = 0; i < size; ++i) {
        if (i > 0) {
            if (*p != ':') {
                return failAt(p, end);
            }
            ++p;
        }
        int hi = hexDigit(p[0]);
        if (hi < 0) {
            return failAt(p, end);
        }
        int lo = hexDigit(p[1]);
        if (lo < 0) {
            return failAt(p + 1, end);
        }
        out[i] = static_cast<unsigned char>(hi << 4 | lo);
        p += 2;
    }
    return doneAt(p, end);
}

// Per byte eight digits 0 or 1, most significant first, ":" after the
// fourth; bytes separated by one space.
int parseBits(char const* text, char const** end, unsigned char* out, uint32_t size) {
    // Each byte takes 10 characters minus one trailing space. For example, "0001:1111" is the 9
    // characters for size 1 and gives 31.
    if (strlen(text) != static_cast<size_t>(size) * 10 - 1) {
        return failAt(text, end);
    }
    char const* p = text;
    for (uint32_t i = 0; i < size; ++i) {
        if (i > 0) {
            if (*p != ' ') {
                return failAt(p, end);
            }
            ++p;
        }
        unsigned value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (bit == 4) {
                if (*p != ':') {
                    return failAt(p, end);
                }
                ++p;
            }
            if (*p != '0' && *p != '1') {
                return failAt(p, end);
            }
            value = value << 1 | static_cast<unsigned>(*p - '0');
            ++p;
        }
        out[i] = static_cast<unsigned char>(value);
    }
    return doneAt(p, end);
}

}  // namespace

extern "C" {

// These are buffer sizes including the NUL. For the byte forms, each byte's digits plus its
// separator fill the count, and the last separator becomes the NUL. BITS uses 8 + ":" + " " = 10
// per byte, which is what velk_print writes. An unknown type gives 0.
size_t velk_strlen(uint32_t type, uint32_t size) {
    switch (type) {
    case VELK_TYPE_HIDDEN:
        return 1;
    case VELK_TYPE_INT:
    case VELK_TYPE_UINT:
        return 24;
    case VELK_TYPE_TEXT:
        return static_cast<size_t>(size) + 1;
    case VELK_TYPE_BITS:
        return static_cast<size_t>(size) * 10;
    case VELK_TYPE_DOTTED:
        return static_cast<size_t>(size) * 4;
    case VELK_TYPE_HEX:
        return static_cast<size_t>(size) * 3;
    default:
        return 0;
    }
}

// buf carries no length, so the caller must give it velk_strlen(type, size) bytes. Size 0 writes
// an empty string whatever the value and type.
int velk_print(const void* value, char* buf, uint32_t type, uint32_t size) {
    if (buf == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (size == 0) {
        buf[0] = '\0';
        return 0;
    }
    if (value == nullptr || (type != VELK_TYPE_BITS && type != VELK_TYPE_DOTTED && type != VELK_TYPE_HEX)) {
        errno = EINVAL;
        return -1;
    }
    unsigned char const* v = static_cast<unsigned char const*>(value);
    char* p = buf;
    for (uint32_t i = 0; i < size; ++i) {
        unsigned b = v[i];
        switch (type) {
        case VELK_TYPE_BITS:
            for (int bit = 7; bit >= 0; --bit) {
                *p++ = static_cast<char>('0' + (b >> bit & 1));
                if (bit == 4) {
                    *p++ = ':';
                }
            }
            *p++ = ' ';
            break;
        case VELK_TYPE_DOTTED:
            // No leading zeros are printed: 205 prints as "205" and 7 as "7".
            if (b > 99) {
                *p++ = static_cast<char>('0' + b / 100);
            }
            if (b > 9) {
                *p++ = static_cast<char>('0' + b / 10 % 10);
            }
            *p++ = static_cast<char>('0' + b % 10);
            *p++ = '.';
            break;
        default:
            *p++ = kHex[b >> 4];
            *p++ = kHex[b & 0xF];
            *p++ = ':';
            break;
        }
    }
    // The separator after the last byte.
    p[-1] = '\0';
    return 0;
}

// Size 0 accepts only empty text, and *end is left at text either way. A null value or an
// unsupported type fails at the start of the text.
int velk_parse(const char* text, const char** end, void* value, uint32_t type, uint32_t size) {
    if (text == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (size == 0) {
        if (end != nullptr) {
            *end = text;
        }
        if (text[0] == '\0') {
            return 0;
        }
        errno = EINVAL;
        return -1;
    }
    if (value == nullptr) {
        return failAt(text, end);
    }
    unsigned char* out = static_cast<unsigned char*>(value);
    switch (type) {
    case VELK_TYPE_DOTTED:
        return parseDotted(text, end, out, size);
    case VELK_TYPE_HEX:
        return parseHex(text, end, out, size);
    case VELK_TYPE_BITS:
        return parseBits(text, end, out, size);
    default:
        return failAt(text, end);
    }
}

}  // extern "C"
