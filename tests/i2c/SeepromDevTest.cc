/*
 * Tests Hal::SeepromDev against a simulated EEPROM at 0x52 on bus1, preloaded over 64 KiB with a
 * known byte pattern. In the trace, each read piece is a two-byte address followed by a read
 * message, and pieces are split at 32-byte rows. Each write piece is the address plus at most 30
 * data bytes, split at 0x40 boundaries and followed by a read-back of the same address and length.
 * Every piece costs 10 ms of fake sleep. Requests outside the address space throw before any
 * transfer, and a failed transfer or read-back stops the operation.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "I2cFixture.h"
#include "dev/i2c/SeepromDev.h"

using namespace std::chrono_literals;

namespace I2cTest {
namespace {

// Each pair is the start address of a piece and its byte count.
typedef std::vector<std::pair<unsigned, size_t>> Pieces;  // (address, bytes)

class SeepromDevTest : public I2cFixture {
protected:
    SeepromDevTest() {
        bus1.attach(0x52, &eeprom);
        for (size_t a = 0; a < 0x10000; ++a) {
            // The byte at address a is a*7+3 truncated to 8 bits. For example, address 1 holds 10
            // and address 37 holds 262 mod 256, which is 6.
            pattern.push_back(uint8_t(a * 7 + 3));
        }
        eeprom.load(0, pattern);
    }
    static unsigned addressOf(Hal::Hw::SimI2cBus::Transfer const& t) {
        // The address is big-endian in the first two bytes: {0x12, 0x34} gives 0x1234.
        return unsigned(t.msgs[0].data.at(0)) << 8 | t.msgs[0].data.at(1);
    }
    // The pieces the reads of the trace asked for.
    Pieces readPieces() {
        // Every read transfer must be a two-byte address write followed by a read. Its length is
        // the piece size.
        Pieces out;
        for (auto const& t : bus1.trace()) {
            EXPECT_EQ(2u, t.msgs.size());
            EXPECT_EQ(2u, t.msgs[0].data.size());
            EXPECT_TRUE(t.msgs[1].read());
            out.emplace_back(addressOf(t), t.msgs[1].data.size());
        }
        return out;
    }
    // The written pieces, each checked to be followed by its read-back.
    Pieces writePieces() {
        Pieces out;
        auto trace = bus1.trace();
        // The trace alternates a write and its read-back. A write's data is 2 address bytes plus n
        // data bytes. A final write with no read-back after it is still recorded.
        for (size_t i = 0; i < trace.size(); i += 2) {
            EXPECT_EQ(1u, trace[i].msgs.size());
            size_t n = trace[i].msgs[0].data.size() - 2;
            out.emplace_back(addressOf(trace[i]), n);
            if (i + 1 < trace.size()) {
                EXPECT_EQ(addressOf(trace[i]), addressOf(trace[i + 1]));
                EXPECT_EQ(n, trace[i + 1].msgs.at(1).data.size());
            }
        }
        return out;
    }

    Hal::Hw::SimI2cEeprom eeprom;
    Bytes pattern;
};

TEST_F(SeepromDevTest, ReadsInPiecesThatStayWithin32ByteRows) {
    Hal::SeepromDev dev("/dev/i2c/0");
    struct Case {
        unsigned offset;
        int count;
        Pieces pieces;
    } const cases[] = {
        {0x1F, 40, {{0x1F, 1}, {0x20, 32}, {0x40, 7}}},
        {0, 32, {{0, 32}}},
        {0xFFE0, 0x20, {{0xFFE0, 32}}},
        {0x100, 0, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.offset);
        bus1.clearTrace();
        auto before = slept();
        // out starts with three 0xEE bytes, so the comparison shows that read replaces out rather
        // than adding to it. A zero count leaves out empty.
        Bytes out(3, 0xEE);
        EXPECT_EQ(unsigned(c.count), dev.read(out, c.offset, c.count));
        EXPECT_EQ(Bytes(pattern.begin() + c.offset, pattern.begin() + c.offset + c.count), out);
        EXPECT_EQ(c.pieces, readPieces());
        EXPECT_EQ(10ms * c.pieces.size(), slept() - before);
    }
}

TEST_F(SeepromDevTest, WritesPiecesOfAtMost30WithinPagesAndChecksEach) {
    Hal::SeepromDev dev("/dev/i2c/0");
    struct Case {
        unsigned offset;
        size_t size;
        Pieces pieces;
    } const cases[] = {
        {0, 40, {{0, 30}, {30, 10}}},
        {0x3C, 4, {{0x3C, 4}}},
        {0x3C, 10, {{0x3C, 4}, {0x40, 6}}},
        {0x21, 40, {{0x21, 30}, {0x3F, 1}, {0x40, 9}}},
        {0x22, 40, {{0x22, 30}, {0x40, 10}}},
        {0xFFF0, 16, {{0xFFF0, 16}}},
        {0x500, 0, {}},
    };
    // fill keeps counting across cases, so each case writes bytes no earlier case wrote. The first
    // case writes 1 to 40, the second 41 to 44.
    uint8_t fill = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.offset);
        bus1.clearTrace();
        auto before = slept();
        Bytes data(c.size);
        for (auto& b : data) {
            b = ++fill;
        }
        EXPECT_EQ(int(c.size), dev.write(data, c.offset));
        EXPECT_EQ(c.pieces, writePieces());
        EXPECT_EQ(10ms * c.pieces.size(), slept() - before);
        for (size_t i = 0; i < c.size; ++i) {
            ASSERT_EQ(data[i], eeprom.at(c.offset + i)) << i;
        }
    }
}

// Address 35 lies in the second piece (30 to 39). The first piece verifies, and the failure is
// reported at 0x1e, the start of the second piece.
TEST_F(SeepromDevTest, ReadBackDifferenceStopsAfterTheGoodPieces) {
    Hal::SeepromDev dev("/dev/i2c/0");
    eeprom.corrupt(35);
    Bytes data(40, 0x5A);
    try {
        dev.write(data, 0);
        FAIL() << "a bad read-back passed";
    } catch (Hal::SeepromWrErr const& e) {
        EXPECT_STREQ("SEEPROM Write Failure", e.what());
    }
    EXPECT_EQ(1u, log.count("3 Seeprom Write verify failed at addr:0x1e"));
    EXPECT_EQ((Pieces{{0, 30}, {30, 10}}), writePieces());
    for (size_t i = 0; i < 40; ++i) {
        // All 40 bytes hold 0x5A, so the mismatch came only from the read-back.
        EXPECT_EQ(0x5A, eeprom.at(i)) << i;
    }
}

TEST_F(SeepromDevTest, RangesPastTheAddressSpaceAndFailedTransfersThrow) {
    Hal::SeepromDev dev("/dev/i2c/0");
    Bytes out{1, 2};
    EXPECT_THROW(dev.read(out, 0xFFF0, 0x20), Hal::SeepromRdErr);
    EXPECT_THROW(dev.read(out, 0x10000, 1), Hal::SeepromRdErr);
    EXPECT_THROW(dev.read(out, 0, -1), Hal::SeepromRdErr);
    // 0xFFFFFFFF + 2 wraps to 1 in 32 bits and must still be rejected, just like 0xFFF0 + 0x20,
    // which runs past 0x10000.
    EXPECT_THROW(dev.read(out, 0xFFFFFFFFu, 2), Hal::SeepromRdErr);
    EXPECT_THROW(dev.write(Bytes(0x20, 0), 0xFFF0), Hal::SeepromWrErr);
    EXPECT_TRUE(bus1.trace().empty());
    // None of the rejected calls touched out, the bus or the clock.
    EXPECT_EQ((Bytes{1, 2}), out);
    EXPECT_EQ(0s, slept());

    // The first transfer succeeds and the second fails, so the read stops at its second piece with
    // two transfers traced.
    bus1.failTransfers(0x52, 1, 1);
    EXPECT_THROW(dev.read(out, 0x1F, 40), Hal::SeepromRdErr);
    EXPECT_EQ(2u, bus1.trace().size());
    bus1.failTransfers(0x52, 1, 1);  // the read-back
    EXPECT_THROW(dev.write(Bytes(4, 0), 0), Hal::SeepromWrErr);
    bus1.failTransfers(0x52, 1);  // the write
    EXPECT_THROW(dev.write(Bytes(4, 0), 0), Hal::SeepromWrErr);
}

// A missing node gives an open error. A rejected mask and a failing functionality query both give
// an ioctl error. Neither kind leaks a descriptor.
TEST_F(SeepromDevTest, ConstructorChecksNodeAndPlainI2c) {
    int open = openDescriptors();
    EXPECT_THROW(Hal::SeepromDev("/dev/i2c-9"), Hal::SeepromOpenErr);
    bus1.setFuncs(0x0EFF0000UL);
    EXPECT_THROW(Hal::SeepromDev("/dev/i2c/0"), Hal::SeepromIoctlErr);
    bus1.setFuncs(0x1UL);
    bus1.failFuncs(EIO);
    EXPECT_THROW(Hal::SeepromDev("/dev/i2c/0"), Hal::SeepromIoctlErr);
    EXPECT_EQ(open, openDescriptors());
    bus1.failFuncs(0);
    EXPECT_NO_THROW(Hal::SeepromDev("/dev/i2c/0"));
}

}  // namespace
}  // namespace I2cTest
