#ifndef NORVCPP_CRCCALCULATOR_H
#define NORVCPP_CRCCALCULATOR_H

#include <cstddef>
#include <cstdint>

namespace norvcpp {

// Our stand-in for the maker's CRC calculator. The variants are fixed here
// and every SEEPROM image the system reads or the tests build uses them:
// CRC-8 with polynomial 0x07, initial value 0, no reflection and no final
// xor ("123456789" gives 0xF4); CRC-32 as zlib computes it (reflected
// polynomial 0xEDB88320, initial and final xor 0xFFFFFFFF; "123456789" gives
// 0xCBF43926). The CRC-32 runs on: initCRC32() starts it, and each
// computeCRC32() adds its bytes and returns the CRC of everything added since.
// Not safe for concurrent use of one object.
class CrcCalculator {
public:
    CrcCalculator();

    uint8_t computeCRC8(const uint8_t* bytes, std::size_t length) const;
    void initCRC32();
    uint32_t computeCRC32(const uint8_t* bytes, std::size_t length);

private:
    uint32_t m_crc32;
};

}  // namespace norvcpp

#endif
