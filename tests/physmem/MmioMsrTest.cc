/*
 * Exercises the Mmio window over a physical-memory image and the MsrDev register reader over a
 * per-CPU file, both placed under a fixture root. Mmio tests map a window with initMap, then read
 * or write 32-bit words by offset, covering page rounding, word alignment, remapping and the
 * errors raised with no window or after a failed map. MsrDev tests cover a 64-bit little-endian
 * read, its debug log line and the errors for short files and missing devices.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "FirmwareImage.h"
#include "LogLines.h"
#include "TestFiles.h"
#include "dev/firmware/Mmio.h"
#include "dev/firmware/MsrDev.h"

namespace {

using HalTest::le32;
using HalTest::le64;

// Host page size, so the window expectations hold whatever page size the machine uses.
const unsigned kPage = static_cast<unsigned>(sysconf(_SC_PAGESIZE));

struct MmioTest : ::testing::Test {
    HalTest::FixtureRoot root;
    HalTest::PhysMemImage mem{root.file("/dev/mem")};
};

TEST_F(MmioTest, WindowSizeIsWholePages) {
    Hal::Mmio m;
    m.initMap(0x10000, 0);
    // One page: an offset of a page plus 4 wraps to offset 4.
    mem.put(0x10004, le32(0xCAFEF00D));
    EXPECT_EQ(0xCAFEF00Du, m.readw(kPage + 4, 0));
    // A length one byte over a page rounds up to two pages: with 4096-byte pages, offset 4100 now
    // reads its own word, and offset 8196 wraps back to the word at 0x10004.
    m.initMap(0x10000, kPage + 1);
    mem.put(0x10000 + kPage + 4, le32(0x12345678));
    EXPECT_EQ(0x12345678u, m.readw(kPage + 4, 0));
    EXPECT_EQ(0xCAFEF00Du, m.readw(2 * kPage + 4, 0));
}

TEST_F(MmioTest, OffsetsCountFromThePageAndAreWordAligned) {
    mem.put(0x20004, le32(0xA5A5A5A5));
    Hal::Mmio m;
    m.initMap(0x20010, 16);  // the window still starts at 0x20000
    EXPECT_EQ(0xA5A5A5A5u, m.readw(4, 0));
    // Offset 6 reads the same word as offset 4, so offsets are rounded down to a multiple of four;
    // 0x0B below likewise writes at 8.
    EXPECT_EQ(0xA5A5A5A5u, m.readw(6, 0));
    unsigned v = 0x01020304;
    m.writew(0x0B, v);
    EXPECT_EQ(le32(0x01020304), mem.get(0x20008, 4));
    EXPECT_NE(nullptr, m.mappedBaseAddr());
}

TEST_F(MmioTest, SecondMapReplacesTheWindow) {
    mem.put(0x30000, le32(1));
    mem.put(0x40000, le32(2));
    Hal::Mmio m;
    m.initMap(0x30000, 4);
    EXPECT_EQ(1u, m.readw(0, 0));
    m.initMap(0x40000, 4);
    EXPECT_EQ(2u, m.readw(0, 0));
}

TEST_F(MmioTest, NoWindowThrowsInsteadOfTouchingAddressZero) {
    Hal::Mmio m;
    unsigned v = 7;
    EXPECT_THROW(m.readw(0, 0), Hal::MmioRdErr);
    EXPECT_THROW(m.writew(0, v), Hal::MmioRdErr);
    EXPECT_EQ(nullptr, m.mappedBaseAddr());
    // Caught as DevErr, so this passes only if the read error derives from it and carries this
    // text.
    try {
        m.readw(4, 0);
    } catch (Hal::DevErr const& e) {
        EXPECT_STREQ("MMIO Read Failure", e.what());
    }
}

TEST_F(MmioTest, FailedMapClosesTheDevice) {
    Hal::Mmio m;
    // A length whose whole pages no window size can hold.
    EXPECT_THROW(m.initMap(0xFFFFF000u, 0xFFFFFFFFu), Hal::MmioMapErr);
    unsigned v = 0;
    EXPECT_THROW(m.writew(0, v), Hal::MmioRdErr);
    // After the failed map the device stays closed, so a new map reports the read error rather
    // than mapping.
    EXPECT_THROW(m.initMap(0, 4), Hal::MmioRdErr);
}

TEST(Mmio, MissingDeviceThrows) {
    HalTest::FixtureRoot root;
    EXPECT_THROW(Hal::Mmio(), Hal::MmioRdErr);
}

TEST(MsrDev, ReadsLittleEndianRegisterAtItsOffset) {
    HalTest::FixtureRoot root;
    HalTest::PhysMemImage msr(root.file("/dev/cpu/0/msr"), 0x1000);
    msr.put(0x1A2, le64(0x0000000000640A00ull));
    HalTest::LogLines log;
    Hal::MsrDev dev("/dev/cpu/0/msr");
    EXPECT_EQ(0x640A00ull, dev.read(0x1A2));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "MSR register 0x1a2:0x640a00"));
}

TEST(MsrDev, ShortReadWriteAndMissingDeviceThrow) {
    HalTest::FixtureRoot root;
    // The file ends seven bytes past 0x1A2, one byte short of the eight-byte register.
    HalTest::PhysMemImage msr(root.file("/dev/cpu/0/msr"), 0x1A2 + 7);
    Hal::MsrDev dev("/dev/cpu/0/msr");
    try {
        dev.read(0x1A2);
        ADD_FAILURE() << "short read accepted";
    } catch (Hal::DevIOErr const& e) {
        std::string what = e.what();
        EXPECT_EQ(0u, what.find("MSR: File I/O Error Can't read PROCHOT: ["));
        EXPECT_NE(std::string::npos, what.find("] at MsrDev:"));
    }
    EXPECT_THROW(dev.write(0x1A2, 1), Hal::MsrFileIoErr);
    EXPECT_THROW(Hal::MsrDev("/dev/cpu/12/msr"), Hal::MsrFileIoErr);
}

}  // namespace
