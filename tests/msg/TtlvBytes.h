#ifndef HAL_TESTS_MSG_TTLVBYTES_H
#define HAL_TESTS_MSG_TTLVBYTES_H

#include <cstdint>
#include <string>
#include <vector>

#include "karst/BasicBuffer_.h"

// Hand-built tag-type-length-value byte images for tests: each helper writes
// the records field by field, independently of the encoder under test.
namespace TtlvBytes {

typedef std::vector<unsigned char> Bytes;

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline Bytes record(uint32_t tag, uint32_t type, const Bytes& value, long length = -1) {
    uint32_t len = length < 0 ? static_cast<uint32_t>(value.size()) : static_cast<uint32_t>(length);
    Bytes out = {static_cast<unsigned char>(tag >> 8),  static_cast<unsigned char>(tag),
                 static_cast<unsigned char>(type >> 8), static_cast<unsigned char>(type),
                 static_cast<unsigned char>(len >> 8),  static_cast<unsigned char>(len)};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

inline Bytes text(const std::string& s) {
    Bytes out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

inline Bytes be32(uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// An element: the wrapper record around one value record.
inline Bytes element(uint32_t tag, uint32_t type, const Bytes& value) {
    return record(tag, 0, record(0, type, value));
}

inline Bytes uintElement(uint32_t tag, uint32_t v) {
    return element(tag, 2, be32(v));
}

inline Bytes header(const std::string& dest, const std::string& src, uint32_t ttl,
                    const std::string& schema) {
    return cat({record(1, 3, text(dest)), record(2, 3, text(src)), record(3, 2, be32(ttl)),
                record(4, 3, text(schema))});
}

// A buffer whose data area holds `bytes`, with `headerRoom` bytes in front
// (and one spare byte behind, so that even an empty data area has storage).
inline libkarst::SP_BasicBuffer_ buffer(const Bytes& bytes, unsigned int headerRoom = 0) {
    libkarst::SP_BasicBuffer_ sp(
        new libkarst::BasicBuffer_(static_cast<unsigned int>(bytes.size()) + headerRoom + 1));
    sp->setDataArea(headerRoom, static_cast<unsigned int>(bytes.size()));
    if (!bytes.empty()) {
        std::copy(bytes.begin(), bytes.end(), sp->getData());
    }
    return sp;
}

inline Bytes data(const libkarst::SP_BasicBuffer_& sp) {
    return Bytes(sp->getData(), sp->getData() + sp->getDataLength());
}

}  // namespace TtlvBytes

#endif
