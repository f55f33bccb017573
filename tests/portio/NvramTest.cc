/*
 * Tests CMOSDev's NVRAM access through a /dev/nvram file under a fixture root. getNvram maps CMOS
 * register r to file offset r - 14 and applies the mask. setNvram changes the register's byte and
 * moves the 16-bit checksum by the same difference. Out-of-range registers, a missing file, a file
 * too short for the checksum and a device that rejects writes each raise their own error.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "TestFiles.h"
#include "base/HwBackend.h"
#include "dev/port/CMOSDev.h"

namespace {

// The NVRAM device under a fixture root: 114 bytes from CMOS register 14,
// checksum at offsets 0x30 (high) and 0x31 (low).
class NvramTest : public ::testing::Test {
protected:
    HalTest::FixtureRoot root;
    Hal::Hw::ScopedSimBackend hw;
    Hal::CMOSDev dev;

    // Byte i is i * 7 + 3 truncated to 8 bits, so all 114 bytes differ (offset 1 holds 10) and a
    // read from the wrong offset shows.
    std::string image(size_t size = 114) {
        std::string img(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            img[i] = static_cast<char>(i * 7 + 3);
        }
        return img;
    }
    void install(std::string const& img) { root.write("/dev/nvram", img); }
    std::string contents() { return HalTest::readFile(root.file("/dev/nvram")); }
};

// Register 0x3E maps to offset 62 - 14 = 0x30, the checksum's high byte 0xB7; register 14 maps to
// offset 0 and register 127 to the last byte, 113. Masking with 0x01 keeps bit 0, giving 1 from
// 0xB7 and 0 from 0x96.
TEST_F(NvramTest, ReadsRegisterFourteenOnwardsUnderTheMask) {
    std::string img = image();
    img[0x30] = static_cast<char>(0xB7);
    img[0] = static_cast<char>(0x96);
    install(img);
    EXPECT_EQ(0xB7, dev.getNvram(0x3E, 0xFF));
    EXPECT_EQ(0x96, dev.getNvram(14, 0xFF));
    EXPECT_EQ(static_cast<unsigned char>(img[113]), dev.getNvram(127, 0xFF));
    EXPECT_EQ(0x01, dev.getNvram(0x3E, 0x01));
    EXPECT_EQ(0x00, dev.getNvram(14, 0x01));
}

// The new byte is old & ~mask | value, and the checksum moves by new - old modulo 0x10000. For the
// first case, 0x10 & 0xF0 | 0x05 = 0x15, a rise of 5, so 0x1234 becomes 0x1239. In the wrapping
// case 0xFF becomes 0x0F, a fall of 0xF0, so 0x0010 - 0xF0 gives 0xFF20.
TEST_F(NvramTest, SetMovesTheChecksumByTheChange) {
    struct Case {
        unsigned char old, mask, value, expect;
        unsigned int sumBefore, sumAfter;
    } const cases[] = {
        {0x10, 0x0F, 0x05, 0x15, 0x1234, 0x1239}, {0xFF, 0xF0, 0x00, 0x0F, 0x0100, 0x0010},
        {0xFF, 0xF0, 0x00, 0x0F, 0x0010, 0xFF20},  // below zero wraps
        {0x00, 0x0F, 0x31, 0x31, 0x0000, 0x0031},  // value bits outside the mask are set too
        {0x40, 0x01, 0x01, 0x41, 0xFFFF, 0x0000},  // 0xFFFF raised by 1
    };
    // Register 0x20 maps to offset 18, well clear of the checksum bytes at 0x30 and 0x31.
    unsigned int const reg = 0x20;
    for (Case const& c : cases) {
        std::string img = image();
        img[reg - 14] = static_cast<char>(c.old);
        img[0x30] = static_cast<char>(c.sumBefore >> 8);
        img[0x31] = static_cast<char>(c.sumBefore & 0xFF);
        install(img);
        dev.setNvram(c.value, reg, c.mask);
        std::string want = img;
        want[reg - 14] = static_cast<char>(c.expect);
        want[0x30] = static_cast<char>(c.sumAfter >> 8);
        want[0x31] = static_cast<char>(c.sumAfter & 0xFF);
        EXPECT_EQ(want, contents()) << "old " << int(c.old) << " mask " << int(c.mask);
    }
}

TEST_F(NvramTest, FailuresLeaveTheDeviceAlone) {
    // Register 13 and 128 are outside the device: refused before it is opened.
    for (unsigned int reg : {13u, 128u}) {
        try {
            dev.getNvram(reg, 0xFF);
            FAIL() << reg;
        } catch (Hal::DevErr const& e) {
            // The message, trailing space included, must match exactly.
            EXPECT_STREQ("cmos: invalid parameter ", e.what());
        }
        EXPECT_THROW(dev.setNvram(0, reg, 0xFF), Hal::CMOSBadParmErr);
    }
    // Nothing has been installed yet, so this read and the write below fail to open the device.
    try {
        dev.getNvram(14, 0xFF);
        FAIL();
    } catch (Hal::DevOpenErr const& e) {
        EXPECT_STREQ("cmos: failed to open ", e.what());
    }
    EXPECT_THROW(dev.setNvram(1, 14, 0xFF), Hal::CMOSOpenErr);

    // Too short for the checksum: the byte must not be written without it.
    std::string const shortImg = image(0x20);
    install(shortImg);
    try {
        dev.setNvram(0x05, 0x20, 0x0F);
        FAIL();
    } catch (Hal::DevIOErr const& e) {
        EXPECT_STREQ("cmos: I/O failure ", e.what());
    }
    // The register maps to offset 0x30, beyond the 0x20-byte image.
    EXPECT_THROW(dev.getNvram(0x3E, 0xFF), Hal::CMOSIoErr);
    EXPECT_EQ(shortImg, contents());

    // A device that reads but refuses writes.
    ASSERT_EQ(0, ::unlink(root.file("/dev/nvram").c_str()));
    // Reads of /dev/full return zero bytes and every write to it fails.
    ASSERT_EQ(0, ::symlink("/dev/full", root.file("/dev/nvram").c_str()));
    EXPECT_THROW(dev.setNvram(0x05, 0x20, 0x0F), Hal::CMOSIoErr);
}

}  // namespace
