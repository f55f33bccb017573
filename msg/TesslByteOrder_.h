#ifndef TESSL_TESSLBYTEORDER_H
#define TESSL_TESSLBYTEORDER_H

#include <cstdint>

// Big-endian fields of the wire formats, written and read byte by byte so the
// host's byte order and alignment never matter.
namespace tessl_wire {

inline void putBe16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

inline void putBe32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline uint32_t getBe16(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}

inline uint32_t getBe32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace tessl_wire

#endif
