/*
 * Checks norvcpp::CrcCalculator against fixed results. computeCRC8 takes its input in one call.
 * computeCRC32 keeps running state that carries over between calls until initCRC32 resets it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "norv/CrcCalculator.h"

namespace {

const uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(CrcCalculator, KnownValues) {
    struct Case {
        std::string in;
        uint8_t crc8;
        uint32_t crc32;
    } const cases[] = {
        {"", 0x00, 0x00000000},
        {"123456789", 0xF4, 0xCBF43926},
        {std::string(1, '\0'), 0x00, 0xD202EF8D},
        {"a", 0x20, 0xE8B7BE43},
    };
    norvcpp::CrcCalculator crc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.crc8, crc.computeCRC8(bytes(c.in), c.in.size()));
        crc.initCRC32();
        EXPECT_EQ(c.crc32, crc.computeCRC32(bytes(c.in), c.in.size()));
    }
}

TEST(CrcCalculator, Crc32RunsOnUntilInitialised) {
    norvcpp::CrcCalculator crc;
    std::string s = "123456789";
    crc.initCRC32();
    crc.computeCRC32(bytes(s), 4);
    // Four bytes, then the remaining five, give the same result as the whole string in one call.
    EXPECT_EQ(0xCBF43926u, crc.computeCRC32(bytes(s) + 4, 5));
    crc.initCRC32();
    // After a reset, one call over all nine bytes gives that same value.
    EXPECT_EQ(0xCBF43926u, crc.computeCRC32(bytes(s), s.size()));
}

}  // namespace
