/*
 * Tests Hal::VoltraneSeeprom::decodeSegment, which turns a record's raw data area into tag-keyed
 * fields and reads board type, revision, base MAC and MAC pool size from its header. A data area
 * is a run of records: 2-byte length and 2-byte tag, both low byte first, then the value. The last
 * 8 bytes of the area are the CRC record. Only valid records are decoded, and a record already
 * parsed is not decoded again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dev/can/VoltraneSeeprom.h"

namespace {

typedef std::vector<uint8_t> Bytes;
typedef Hal::StoreSvc::VoltraneSeepromData Record;
typedef std::map<uint16_t, Bytes> Fields;

// Builds one record with a declared length that can differ from the bytes written. For example,
// rec(0x0104, "", 9) gives 09 00 04 01 and no value bytes.
Bytes rec(uint16_t tag, const std::string& value, int len = -1) {
    uint16_t n = static_cast<uint16_t>(len >= 0 ? len : static_cast<int>(value.size()));
    Bytes out(4 + value.size());
    out[0] = static_cast<uint8_t>(n);
    out[1] = static_cast<uint8_t>(n >> 8);
    out[2] = static_cast<uint8_t>(tag);
    out[3] = static_cast<uint8_t>(tag >> 8);
    std::copy(value.begin(), value.end(), out.begin() + 4);
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes txt(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A valid record with a zeroed 64-byte header whose byte 12 holds the pool exponent.
Record validRecord(const Bytes& data, uint8_t poolExp = 0) {
    Record r;
    r.valid = 1;
    r.header.assign(64, 0);
    r.header[12] = poolExp;
    r.data = data;
    return r;
}

// The walk over a data area (whose last 8 bytes are the CRC record).
TEST(ChassisSeepromDecode, RecordWalk) {
    // The closing 8-byte CRC record; read as a record head, its first four zero bytes give tag 0
    // and length 0.
    const Bytes crc(8, 0);
    struct Case {
        const char* name;
        Bytes data;
        Fields fields;
    } const cases[] = {
        {"filler skipped",
         cat({rec(0xFFFF, std::string(10, 'x')), rec(0x0103, "ABC"), crc}),
         {{0x0103, txt("ABC")}}},
        {"filler tag 0 skipped", cat({rec(0x0000, "zz"), rec(0x0104, "400"), crc}), {{0x0104, txt("400")}}},
        {"repeated tag keeps the last",
         cat({rec(0x0101, "one"), rec(0x0101, "two"), crc}),
         {{0x0101, txt("two")}}},
        {"zero length leaves an empty entry", cat({rec(0x0102, ""), crc}), {{0x0102, {}}}},
        {"end tag stops",
         cat({rec(0x0103, "A"), rec(0x0001, ""), rec(0x0104, "B"), crc}),
         {{0x0103, txt("A")}}},
        {"value reaching the end dropped",
         cat({rec(0x0103, "A"), rec(0x0104, "", 9), Bytes(5, 'y')}),
         {{0x0103, txt("A")}}},
        {"filler length past the end", cat({rec(0xFFFF, "", 0xFFFF), crc}), {}},
        // The CRC record's first four bytes read as a record head: tag 0x0000
        // (filler) here, and the rest is too short.
        {"crc record walked",
         cat({rec(0x0103, "Q"), Bytes{2, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD}}),
         {{0x0103, txt("Q")}}},
        {"fewer than 5 bytes", Bytes{1, 0, 3, 1}, {}},
        {"empty", Bytes{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r = validRecord(c.data);
        Hal::VoltraneSeeprom::decodeSegment(r);
        // parsed is set on every valid record, including an empty one.
        EXPECT_EQ(1, r.parsed);
        EXPECT_EQ(c.fields, r.fields);
    }
}

// The pool size is 1 shifted left by the exponent for 0 to 15, so 9 gives 512 and 15 gives 32768.
// From 16 up the size is 0.
TEST(ChassisSeepromDecode, HeaderFieldsAndPoolSize) {
    struct Case {
        uint8_t exp;
        uint16_t pool;
    } const cases[] = {{0, 1}, {9, 512}, {15, 32768}, {16, 0}, {255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.exp));
        Record r = validRecord(Bytes(8, 0), c.exp);
        r.header[2] = 0x34;
        // Board type reads bytes 2 and 3 low byte first, giving 0x1234, while revision reads bytes
        // 4 and 5 high byte first, giving 0x0102.
        r.header[3] = 0x12;
        r.header[4] = 0x02;
        r.header[5] = 0x01;
        for (int i = 0; i < 6; ++i) {
            r.header[6 + i] = static_cast<uint8_t>(0xA0 + i);
        }
        // Eight bytes beforehand show that decoding replaces baseMac with exactly the six header
        // bytes 6 to 11.
        r.baseMac = {9, 9, 9, 9, 9, 9, 9, 9};
        Hal::VoltraneSeeprom::decodeSegment(r);
        EXPECT_EQ(c.pool, r.macPoolSize);
        EXPECT_EQ(0x1234, r.boardType);
        EXPECT_EQ(0x0102, r.revision);
        EXPECT_EQ((Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}), r.baseMac);
    }
}

TEST(ChassisSeepromDecode, OnlyValidRecordsAndOnlyOnce) {
    Record invalid = validRecord(cat({rec(0x0103, "A"), Bytes(8, 0)}));
    invalid.valid = 0;
    Hal::VoltraneSeeprom::decodeSegment(invalid);
    EXPECT_EQ(0, invalid.parsed);
    EXPECT_TRUE(invalid.fields.empty());

    Record r = validRecord(cat({rec(0x0103, "A"), Bytes(8, 0)}));
    Hal::VoltraneSeeprom::decodeSegment(r);
    // New data after a parse is ignored by the second call, so the field still holds "A".
    r.data = cat({rec(0x0103, "B"), Bytes(8, 0)});
    Hal::VoltraneSeeprom::decodeSegment(r);
    EXPECT_EQ(txt("A"), r.fields[0x0103]);
}

}  // namespace
