/*
 * Builds both 256-entry lookup tables once, during static initialization, and then processes input
 * a byte at a time. The CRC-8 shifts left with the top bit first. The CRC-32 is reflected and
 * shifts right, and its state is kept in m_crc32 between calls.
 */
#include "CrcCalculator.h"

#include <array>

namespace norvcpp {

namespace {

std::array<uint8_t, 256> makeCrc8Table() {
    std::array<uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        for (int b = 0; b < 8; ++b) {
            c = static_cast<uint8_t>((c & 0x80) != 0 ? (c << 1) ^ 0x07 : c << 1);
        }
        t[i] = c;
    }
    return t;
}

std::array<uint32_t, 256> makeCrc32Table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int b = 0; b < 8; ++b) {
            c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        t[i] = c;
    }
    return t;
}

const std::array<uint8_t, 256> kCrc8 = makeCrc8Table();
const std::array<uint32_t, 256> kCrc32 = makeCrc32Table();

}  // namespace

CrcCalculator::CrcCalculator() : m_crc32(0) {}

uint8_t CrcCalculator::computeCRC8(const uint8_t* bytes, std::size_t length) const {
    uint8_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc = kCrc8[crc ^ bytes[i]];
    }
    return crc;
}

void CrcCalculator::initCRC32() {
    m_crc32 = 0;
}

uint32_t CrcCalculator::computeCRC32(const uint8_t* bytes, std::size_t length) {
    // Inverting the stored value resumes the register where the last call stopped, so one call
    // over "ab" followed by one over "c" gives the same result as a single call over "abc". After
    // initCRC32, the register starts at all ones.
    uint32_t c = ~m_crc32;
    for (std::size_t i = 0; i < length; ++i) {
        c = kCrc32[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    }
    m_crc32 = ~c;
    return m_crc32;
}

}  // namespace norvcpp
