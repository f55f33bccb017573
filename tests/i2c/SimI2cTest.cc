/*
 * Tests the simulated I2C backend itself. Only the opened bus node answers the I2C calls, an
 * EEPROM write wraps inside its page, and a device sees each message's address and flags followed
 * by one stop per transfer.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "I2cFixture.h"

namespace I2cTest {
namespace {

class SimI2cTest : public I2cFixture {};

TEST_F(SimI2cTest, OnlyTheBusNodeReachesTheBus) {
    int other = ::open(nodeAt("/dev/other").c_str(), O_RDWR);
    int node = ::open(root.file("/dev/i2c-0").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_GE(node, 0);
    unsigned long funcs = 0;
    // An ordinary file gets ENOTTY, a bad descriptor gets EBADF, and the bus node reports the
    // bus's default mask.
    EXPECT_EQ(ENOTTY, hw.sim().i2cFuncs(other, funcs));
    EXPECT_EQ(EBADF, hw.sim().i2cFuncs(-1, funcs));
    EXPECT_EQ(0, hw.sim().i2cFuncs(node, funcs));
    EXPECT_EQ(Hal::Hw::SimI2cBus::kDefaultFuncs, funcs);
    ::close(other);
    ::close(node);
}

TEST_F(SimI2cTest, EepromWriteWrapsWithinItsPage) {
    Hal::Hw::SimI2cEeprom eeprom;
    bus0.attach(0x52, &eeprom);
    int fd = ::open(root.file("/dev/i2c-0").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A two-byte address of 0x003E followed by four data bytes. The page ends at 0x40, so bytes 3
    // and 4 wrap to 0x00 and 0x01, and 0x40 keeps its 0xFF.
    uint8_t buf[] = {0x00, 0x3E, 1, 2, 3, 4};
    Hal::Hw::Backend::I2cMsg msg{0x52, 0, sizeof buf, buf};
    EXPECT_EQ(0, hw.sim().i2cRdwr(fd, &msg, 1));
    EXPECT_EQ(1, eeprom.at(0x3E));
    EXPECT_EQ(2, eeprom.at(0x3F));
    EXPECT_EQ(3, eeprom.at(0x00));
    EXPECT_EQ(4, eeprom.at(0x01));
    EXPECT_EQ(0xFF, eeprom.at(0x40));
    ::close(fd);
}

// A chip that answers at several addresses and acts on whole transfers.
struct Recorder : Hal::Hw::SimI2cDevice {
    // Records each write and reports success with 0.
    int write(Hal::Hw::SimI2cMsg const& msg) override {
        seen.push_back(msg);
        return 0;
    }
    int read(Hal::Hw::SimI2cMsg& msg) override {
        seen.push_back(msg);
        // Filling reads with 0x5C shows that the data came from this chip.
        msg.data.assign(msg.data.size(), 0x5C);
        return 0;
    }
    // Counts stop conditions. One transfer of two messages must give exactly one.
    void stop() override { ++stops; }
    std::vector<Hal::Hw::SimI2cMsg> seen;
    int stops = 0;
};

TEST_F(SimI2cTest, DeviceSeesAddressAndFlagsOfEachMessageThenOneStop) {
    Recorder chip;
    // The same chip answers at all eight addresses from 0x58 to 0x5F.
    for (unsigned a = 0x58; a <= 0x5F; ++a) {
        bus0.attach(a, &chip);
    }
    int fd = ::open(root.file("/dev/i2c-0").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    uint8_t header[] = {0x00, 0x10, 0x02};
    uint8_t data[2] = {};
    using B = Hal::Hw::Backend;
    B::I2cMsg msgs[] = {{0x5B, 0, 3, header}, {0x5B, B::kI2cMsgNoStart | B::kI2cMsgRead, 2, data}};
    EXPECT_EQ(0, hw.sim().i2cRdwr(fd, msgs, 2));
    ASSERT_EQ(2u, chip.seen.size());
    EXPECT_EQ(0x5Bu, chip.seen[1].addr);
    // The device sees the read's flags exactly as the caller passed them, with no-start and read
    // combined.
    EXPECT_EQ(0x4001, chip.seen[1].flags);
    EXPECT_EQ((Bytes{0x00, 0x10, 0x02}), chip.seen[0].data);
    EXPECT_EQ(0x5C, data[1]);
    EXPECT_EQ(1, chip.stops);
    ::close(fd);
}

}  // namespace
}  // namespace I2cTest
