/*
 * Tests the store area that VoltraneSeeprom::read and write expose at offsets 0x3800 up to 0x3FD0:
 * 2000 bytes that map onto device offsets 0x7830 to 0x7FFF. Reads go to the primary store and fall
 * back to the secondary when the primary is absent or its transfer fails. A write that reaches
 * both stores returns its length, and a failed secondary write makes it return 0. Requests outside
 * the area are refused before any bus exchange, with an error line. The fixture fills each store
 * with a seeded pattern, so every byte read back tells which store and which offset it came from.
 */
#include <string>
#include <vector>

#include "ChassisFixture.h"

namespace {

using namespace ChassisTest;
using HalSim::SimChassisSeeprom;

// The store area of an 8-slot chassis: SEEPROM 0xA0 behind the primary
// store PIC (bus 2, 0x50) and the secondary one (bus 1, 0x54), each filled
// with its own pattern.
class Store : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // Seeds 0x10 and 0x80 differ, so the same offset holds different bytes in the two stores.
        fill(primary(), 0x10);
        fill(secondary(), 0x80);
    }
    SimChassisSeeprom& primary() { return sim->image(2, 0x50, 0xA0); }
    SimChassisSeeprom& secondary() { return sim->image(1, 0x54, 0xA0); }
    // The byte at is seed + 3 * at truncated to 8 bits; for example pattern(0x10, 0x7830) is
    // 0x168A0, whose low byte is 0xA0.
    static uint8_t pattern(uint8_t seed, std::size_t at) { return static_cast<uint8_t>(seed + at * 3); }
    static void fill(SimChassisSeeprom& img, uint8_t seed) {
        Bytes b(SimChassisSeeprom::kSize);
        for (std::size_t i = 0; i < b.size(); ++i) {
            b[i] = pattern(seed, i);
        }
        img.load(0, b);
        // Counts cleared so the fill does not count as traffic of the test.
        img.clearCounts();
    }
    // The bytes a read of n from device offset from should return, given the store filled with
    // seed.
    static Bytes expected(uint8_t seed, std::size_t from, std::size_t n) {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i) {
            b[i] = pattern(seed, from + i);
        }
        return b;
    }
    // True when neither store has recorded a write.
    bool untouched() { return primary().writes().empty() && secondary().writes().empty(); }
};

TEST_F(Store, ReadsThePrimaryStore) {
    // Each row maps a store offset to its device offset, 0x7830 + (offset - 0x3800): 0x3FCF lands
    // on 0x7FFF, the last byte, and a zero-length read at the end, 0x3FD0, is allowed.
    struct Case {
        uint32_t offset;
        int length;
        std::size_t seepromAt;
    } const cases[] = {
        {0x3800, 2000, 0x7830},
        {0x3FCF, 1, 0x7FFF},
        {0x3900, 16, 0x7930},
        {0x3FD0, 0, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Pre-filled so the test shows read replaces the buffer and leaves exactly length bytes.
        Bytes out = {1, 2, 3};
        EXPECT_EQ(c.length, seeprom->read(out, c.offset, c.length));
        EXPECT_EQ(expected(0x10, c.seepromAt, static_cast<std::size_t>(c.length)), out);
    }
    // With a working primary the secondary is never read.
    EXPECT_EQ(0u, secondary().reads());
    EXPECT_TRUE(log.with(Hal::LOG_LVL_ERR).empty());
}

TEST_F(Store, RequestsOutsideTheAreaTouchNothing) {
    // The logged offset is offset - 0x3800 in 32-bit unsigned arithmetic: 0x3FCF gives 0x7cf,
    // 0x37FF wraps to 0xffffffff and 0xFFFFFFFF gives 0xffffc7ff; a bad length alone logs 0x0.
    struct Case {
        const char* name;
        uint32_t offset;
        int length;
        const char* line;
    } const cases[] = {
        {"one past the end", 0x3800, 2001, "VoltraneSeeprom read offset(0x0) out of range"},
        {"last byte plus one", 0x3FCF, 2, "VoltraneSeeprom read offset(0x7cf) out of range"},
        {"past the area", 0x3FD1, 0, "VoltraneSeeprom read offset(0x7d1) out of range"},
        {"below the area", 0x37FF, 1, "VoltraneSeeprom read offset(0xffffffff) out of range"},
        {"negative length", 0x3800, -1, "VoltraneSeeprom read offset(0x0) out of range"},
        {"wrapping sum", 0xFFFFFFFF, 0x7FFFFFFF, "VoltraneSeeprom read offset(0xffffc7ff) out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Bytes out = {1, 2, 3};
        EXPECT_EQ(0, seeprom->read(out, c.offset, c.length));
        // A refused read leaves the buffer empty, not holding the old three bytes.
        EXPECT_TRUE(out.empty());
        EXPECT_EQ((std::vector<std::string>{c.line}), log.with(Hal::LOG_LVL_ERR));
    }
    struct WriteCase {
        const char* name;
        uint32_t offset;
        std::size_t size;
    } const writes[] = {
        {"one past the end", 0x3800, 2001},
        {"below the area", 0x37FF, 1},
        // Offset - base is 0xFFFFC7FF; added to the size it wraps to 2000.
        {"wrapping sum", 0xFFFFFFFF, 14337},
    };
    for (const WriteCase& c : writes) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Each refused write returns 0 and logs one line that carries no offset.
        EXPECT_EQ(0, seeprom->write(Bytes(c.size, 0x5A), c.offset));
        EXPECT_EQ((std::vector<std::string>{"VoltraneSeeprom write offset out of range"}),
                  log.with(Hal::LOG_LVL_ERR));
    }
    // Neither the refused reads nor the refused writes reach the bus: no write, no read and no
    // exchange at all.
    EXPECT_TRUE(untouched());
    EXPECT_EQ(0u, primary().reads() + secondary().reads());
    EXPECT_EQ(0u, sim->exchanges());
}

TEST_F(Store, SilentPrimaryReadsTheSecondary) {
    // With the primary PIC absent, the read at store offset 0x3810 (device 0x7840) is served from
    // the secondary, as the seed 0x80 bytes show.
    sim->setAbsent(2, 0x50, true);
    Bytes out;
    EXPECT_EQ(8, seeprom->read(out, 0x3800 + 0x10, 8));
    EXPECT_EQ(expected(0x80, 0x7840, 8), out);
    EXPECT_EQ((std::vector<std::string>{
                  "VoltraneSeeprom read failed on the primary (CAN2) storage. Try secondary storage"}),
              log.with(Hal::LOG_LVL_ERR));
}

TEST_F(Store, BothStoresSilent) {
    sim->setAbsent(2, 0x50, true);
    sim->setAbsent(1, 0x54, true);
    Bytes out = {7};
    // With both absent, the read returns 0, clears the buffer and logs the fallback line followed
    // by the final failure.
    EXPECT_EQ(0, seeprom->read(out, 0x3800, 4));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ((std::vector<std::string>{
                  "VoltraneSeeprom read failed on the primary (CAN2) storage. Try secondary storage",
                  "VoltraneSeeprom read failed - Hobrin cards presence should be verified"}),
              log.with(Hal::LOG_LVL_ERR));
    log.clear();
    // A write with both stores absent logs a single line and writes nothing.
    EXPECT_EQ(0, seeprom->write(Bytes(4, 1), 0x3800));
    EXPECT_EQ(
        (std::vector<std::string>{"VoltraneSeeprom: store write failed - Hobrin cards presence should be "
                                  "verified"}),
        log.with(Hal::LOG_LVL_ERR));
    EXPECT_TRUE(untouched());
}

TEST_F(Store, TransferErrorOfThePrimaryReadIsLoggedAndTheSecondaryRead) {
    // A refused lock makes the primary transfer throw; read logs the exception with device offset
    // 0x7831 and answers from the secondary.
    sim->refuseLock(2, 0x50);
    Bytes out;
    EXPECT_EQ(3, seeprom->read(out, 0x3801, 3));
    EXPECT_EQ(expected(0x80, 0x7831, 3), out);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR,
                        "VoltraneSeeprom store read exception: VoltraneSeepromDev: read abort: "
                        "canId 0x50 device 0xa0 offset 0x7831"));
}

TEST_F(Store, WriteReachesBothStores) {
    Bytes in = {0xDE, 0xAD, 0xBE, 0xEF};
    // 0x3FCC maps to 0x7FFC, so the four bytes fill the last four of each device.
    EXPECT_EQ(4, seeprom->write(in, 0x3FCC));
    EXPECT_EQ(in, primary().bytes(0x7FFC, 4));
    EXPECT_EQ(in, secondary().bytes(0x7FFC, 4));
    Bytes out;
    // The read back comes from the primary and returns what was written.
    EXPECT_EQ(4, seeprom->read(out, 0x3FCC, 4));
    EXPECT_EQ(in, out);
}

TEST_F(Store, FailedSecondaryWriteReturnsZeroAndKeepsThePrimary) {
    // Only the secondary refuses the bus.
    sim->refuseLock(1, 0x54);
    Bytes in(70, 0x42);
    // The primary already holds the 70 bytes, yet the write reports 0 while the secondary keeps
    // its pattern.
    EXPECT_EQ(0, seeprom->write(in, 0x3800));
    EXPECT_EQ(in, primary().bytes(0x7830, 70));
    EXPECT_EQ(expected(0x80, 0x7830, 70), secondary().bytes(0x7830, 70));
    std::vector<std::string> errors = log.with(Hal::LOG_LVL_ERR, "VoltraneSeeprom");
    // Three lines in order: the transfer exception, the secondary error and the overall failure.
    ASSERT_EQ(3u, errors.size());
    EXPECT_EQ(0u,
              errors[0].find("VoltraneSeeprom store write exception: VoltraneSeepromDev: write abort: canId "
                             "0x54 device 0xa0 offset 0x7830"));
    EXPECT_EQ("VoltraneSeeprom secondary store write error", errors[1]);
    EXPECT_EQ("VoltraneSeeprom: store write failed - Hobrin cards presence should be verified", errors[2]);
}

TEST_F(Store, FourSlotChassisKeepsTheStoreInTheAnnunciatorSeeprom) {
    // With four slots the store moves to device 0xA4 behind the same bus and PIC, and the 0xA0
    // device is not read at all.
    sim->setSlots(4);
    SimChassisSeeprom& annun = sim->image(2, 0x50, 0xA4);
    annun.load(0x7830, {9, 8, 7});
    Bytes out;
    EXPECT_EQ(3, seeprom->read(out, 0x3800, 3));
    EXPECT_EQ((Bytes{9, 8, 7}), out);
    EXPECT_EQ(0u, primary().reads());
}

}  // namespace
