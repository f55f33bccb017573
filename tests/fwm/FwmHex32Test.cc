/*
 * Checks the byte-level helpers of the firmware library. convert_hex32_line parses and checksums
 * single Intel HEX records, and verify_hex_file applies it to each line of a file and logs where
 * it fails. bitstream_run_length_encode writes byte/count pairs, or reports the raw length when
 * the encoding would not fit. serialize and deserialize convert 32-bit words to big-endian bytes
 * and back. The logging tests read levels 3 and 5 from the fixture's log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FwmFixture.h"
#include "fwm/fwm_lib.h"

namespace {

using HalTest::FwmFixture;

using FwmHex32Test = FwmFixture;

using HalTest::hexRecordLine;

// A line is accepted when all bytes of the record, with the checksum added, sum to 0 mod 256. For
// example, 04+00+10+00+01+02+03+04 is 0x1E, and 0x1E+0xE2 is 0x100. Hex digits may be upper or
// lower case, and a missing colon is rejected without a log line. The expected sums show that
// hexRecordLine(n) carries data bytes 0 to n−1, so n=2 gives 0+1=1.
TEST_F(FwmHex32Test, LinesAcceptedOnlyWithTheirWholeRecordAndRightSum) {
    struct Case {
        std::string line;
        int ok;
        // The sum of the data bytes only; for ":0400100001020304E2" that is 1+2+3+4=10.
        uint16_t dataSum;
        char const* logged;  // a level-3 line containing this, or null for none
    };
    const Case cases[] = {
        {":00000001FF", 1, 0, nullptr},
        {":00000001FF\r\n", 1, 0, nullptr},
        {":00000001FE", 0, 0, " - Invalid checksum"},
        {"00000001FF", 0, 0, nullptr},
        {"", 0, 0, nullptr},
        {":0400100001020304E2", 1, 10, nullptr},
        {":0400100001020304e2", 1, 10, nullptr},
        {":10000000", 0, 0, " - Record shorter than its byte count"},
        {":0400100001020304", 0, 0, " - Record shorter than its byte count"},
        {hexRecordLine(255), 1, static_cast<uint16_t>(255 * 254 / 2), nullptr},
        // Pairs past the checksum are not part of the record.
        {hexRecordLine(2) + "ABCD", 1, 1, nullptr},
        {hexRecordLine(2) + std::string(600, 'A'), 1, 1, nullptr},
    };
    for (Case const& c : cases) {
        log.clear();
        // Exactly the line's characters, no terminator: a read past them shows
        // in the sanitizer build.
        std::vector<char> bytes(c.line.begin(), c.line.end());
        FWM_HEX32_RECORD_T rec;
        // Seeded with 0xBEEF, so a passing case shows the function replaced the sum rather than
        // adding to it.
        uint16_t sum = 0xBEEF;
        EXPECT_EQ(convert_hex32_line(bytes.data(), static_cast<int>(bytes.size()), &rec, &sum), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(sum, c.dataSum) << c.line;
        }
        if (c.logged == nullptr) {
            EXPECT_TRUE(log.all().empty()) << c.line;
        } else {
            auto errors = log.at(3);
            ASSERT_EQ(errors.size(), 1u) << c.line;
            // Checks that the error line starts with the function's name.
            EXPECT_EQ(errors[0].rfind("convert_hex32_line:", 0), 0u) << errors[0];
            EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
        }
    }

    // Parses one record field by field: count 4, address bytes 0x00 and 0x10, type 0, four data
    // bytes and checksum 0xE2.
    FWM_HEX32_RECORD_T rec;
    uint16_t sum = 0;
    std::string const line = ":0400100001020304E2";
    ASSERT_EQ(convert_hex32_line(line.c_str(), static_cast<int>(line.size()), &rec, &sum), 1);
    EXPECT_EQ(rec.count, 4);
    EXPECT_EQ(rec.addr[0], 0x00);
    EXPECT_EQ(rec.addr[1], 0x10);
    EXPECT_EQ(rec.type, 0);
    EXPECT_EQ(std::vector<uint8_t>(rec.data, rec.data + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(rec.checksum, 0xE2);
}

TEST_F(FwmHex32Test, FileVerifiedLineByLine) {
    put("/usr/firmware/lop-1.10.hex", hexRecordLine(16) + "\n" + hexRecordLine(4, 4) + "\n:00000001FF\n");
    EXPECT_EQ(verify_hex_file("/usr/firmware/lop-1.10.hex"), 1);
    EXPECT_EQ(log.at(5), std::vector<std::string>{"Verifying hex-32 file /usr/firmware/lop-1.10.hex"});
    EXPECT_TRUE(log.at(3).empty());

    put("/usr/firmware/bad.hex", hexRecordLine(16) + "\n" + hexRecordLine(4) + "\n:00000001FE\n:00000001FF\n");
    log.clear();
    EXPECT_EQ(verify_hex_file("/usr/firmware/bad.hex"), 0);
    auto errors = log.at(3);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("verify_hex_file:"), std::string::npos);
    EXPECT_NE(errors[1].find(" - Hex32 conversion failed at line 2"), std::string::npos);

    // A line longer than the reader's buffer arrives in two halves; the
    // second is no record.
    put("/usr/firmware/long.hex", hexRecordLine(100) + "\n");
    EXPECT_EQ(verify_hex_file("/usr/firmware/long.hex"), 0);

    log.clear();
    // A file that cannot be opened gives result 0 and exactly one error.
    EXPECT_EQ(verify_hex_file("/usr/firmware/missing.hex"), 0);
    errors = log.at(3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(" - Unable to open file: /usr/firmware/missing.hex"), std::string::npos);
}

// Each run is a byte followed by its count, capped at 255. So 300 'v' becomes v,255 then v,45
// (0x2D), which fits a capacity of exactly 4. When the encoding is longer than the capacity, the
// function returns the raw input length instead: "ABCDEFGH" needs 16 bytes, so it returns 8.
TEST(FwmBytes, RunLengthEncoding) {
    struct Case {
        std::string in;
        uint32_t capacity;
        std::string out;  // the encoding; empty: the result only
        uint32_t length;
    };
    const Case cases[] = {
        {std::string(300, 'v'), 600, "v\xFFv\x2D", 4},
        {std::string(300, 'v'), 4, "v\xFFv\x2D", 4},
        {std::string(510, 'v'), 4, "v\xFFv\xFF", 4},
        {"AABBBA", 12, "A\x02" "B\x03" "A\x01", 6},
        {"Z", 4, "Z\x01", 2},
        {"", 4, "", 0},
        // Does not fit: never shorter than the raw block.
        {"ABCDEFGH", 8, "", 8},
        {"ABCDEFGH", 3, "", 8},
        {std::string(300, 'v') + "w", 4, "", 300 + 1},
        {"AB", 1, "", 2},
    };
    for (Case const& c : cases) {
        std::vector<uint8_t> in(c.in.begin(), c.in.end());
        std::vector<uint8_t> out(c.capacity);  // exactly the capacity
        uint32_t const n = bitstream_run_length_encode(in.data(), static_cast<uint32_t>(in.size()), out.data(),
                                                       c.capacity);
        EXPECT_EQ(n, c.length) << c.in.substr(0, 10) << " in " << c.capacity;
        if (!c.out.empty()) {
            EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.out) << c.in.substr(0, 10);
        }
    }
    uint8_t const some[] = {1, 2, 3};
    // With no output buffer and capacity 0, nothing fits, so the raw length 3 is returned.
    EXPECT_EQ(bitstream_run_length_encode(some, 3, nullptr, 0), 3u);
}

TEST(FwmBytes, WordsBigEndian) {
    uint32_t const words[] = {0x01020304, 0xA0B0C0D0};
    uint8_t bytes[8];
    // Each word is written most significant byte first, and deserialize reads the bytes back into
    // the same words.
    serialize(words, bytes, 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
              (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0}));
    uint32_t back[2] = {0, 0};
    deserialize(bytes, back, 2);
    EXPECT_EQ(back[0], words[0]);
    EXPECT_EQ(back[1], words[1]);
}

}  // namespace
