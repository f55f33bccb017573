/*
 * Drives Hal::I2cCpld on a simulated bus0 where a multiplexer at 0x70 gates a register chip at
 * 0x48 behind channel 0x08, and register r holds 0xA0 + r. Each test runs the device, then reads
 * the bus trace to see which registers were addressed and what went to the multiplexer. It also
 * checks that the multiplexer control is back at 0 once the call ends, on success and on a thrown
 * error. registersRead takes the register number from each transfer to 0x48 that starts with a
 * write.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "I2cFixture.h"
#include "dev/i2c/I2cCpld.h"
#include "dev/i2c/I2cDev.h"

using namespace std::chrono_literals;

namespace I2cTest {
namespace {

class I2cCpldTest : public I2cFixture {
protected:
    // Preloading 32 registers with 0xA0 + r makes every value show where it came from: a byte of
    // 0xA5 can only have been read from register 5.
    I2cCpldTest() {
        bus0.attach(0x70, &mux);
        mux.attach(0x08, 0x48, &cpld);
        for (int r = 0; r < 0x20; ++r) {
            cpld.set(uint8_t(r), uint8_t(0xA0 + r));
        }
    }
    // The registers the CPLD was asked for, in order.
    std::vector<int> registersRead() {
        // A transfer whose first message is a read, such as a receive byte, carries no register
        // number and is skipped. Each register therefore appears once, in the order it was asked
        // for.
        std::vector<int> regs;
        for (auto const& t : to(bus0, 0x48)) {
            if (!t.msgs[0].read()) {
                regs.push_back(t.msgs[0].data.at(0));
            }
        }
        return regs;
    }

    Hal::Hw::SimI2cMux mux;
    Hal::Hw::SimI2cRegisters cpld;
};

// Every record must come from consecutive registers starting at 0, with the sizes listed in the
// cases: 16 bytes for Kivrano and Caldrix, 11 for Pendrax and 10 for TKV.
TEST_F(I2cCpldTest, RecordsAreTheRegisterBlockFromZero) {
    Hal::I2cCpld dev(0x70, "/dev/i2c-0", 0x08);
    Hal::KivranoCpldInfo kivrano;
    Hal::CaldrixCpldInfo caldrix;
    Hal::PendraxCpldInfo pendrax;
    Hal::TKVCpldInfo tkv;
    // Pairing a reader lambda with the bytes it fills lets one loop check all four record types
    // the same way.
    struct Case {
        char const* name;
        std::function<unsigned()> read;
        uint8_t const* record;
        unsigned size;
    } const cases[] = {
        {"Kivrano", [&] { return dev.read(kivrano); }, kivrano.regs, 16},
        {"Caldrix", [&] { return dev.read(caldrix); }, caldrix.regs, 16},
        {"Pendrax", [&] { return dev.read(pendrax); }, pendrax.regs, 11},
        {"TKV", [&] { return dev.read(tkv); }, &tkv.version, 10},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the trace for each case leaves registersRead with only this record's transfers.
        bus0.clearTrace();
        EXPECT_EQ(c.size, c.read());
        std::vector<int> want;
        for (unsigned r = 0; r < c.size; ++r) {
            want.push_back(int(r));
            // The byte at position r must be 0xA0 + r, so it came from register r. For example,
            // position 3 must hold 0xA3.
            EXPECT_EQ(0xA0 + r, c.record[r]) << r;
        }
        EXPECT_EQ(want, registersRead());
        // The channel must be deselected after each record, not only after the last one.
        EXPECT_EQ(0, mux.control());
    }
    // Named TKV fields land where their registers put them: magic holds register 7's value (0xA7)
    // and reg9 holds register 9's value (0xA9).
    EXPECT_EQ(0xA7, tkv.magic);
    EXPECT_EQ(0xA9, tkv.reg9);
}

// A 3-byte read from register 0x05 returns 0xA5, 0xA6 and 0xA7. The multiplexer sees four
// transfers: a status read, the channel byte 0x08, another status read, then 0x00 to deselect.
TEST_F(I2cCpldTest, BlockAtAnOffsetAndItsMultiplexerSwitching) {
    Hal::I2cCpld dev(0x70, "/dev/i2c-0", 0x08);
    std::vector<unsigned char> out;
    EXPECT_EQ(3u, dev.read(out, 0x05, 3));
    EXPECT_EQ((std::vector<unsigned char>{0xA5, 0xA6, 0xA7}), out);
    auto toMux = to(bus0, 0x70);
    // Status read and channel byte, then status read and 0.
    ASSERT_EQ(4u, toMux.size());
    EXPECT_EQ((Bytes{0x08}), toMux[1].msgs[0].data);
    EXPECT_EQ((Bytes{0x00}), toMux[3].msgs[0].data);

    // The write returns the count of bytes written and places them at consecutive registers from
    // the offset, here 0x05 and 0x06.
    EXPECT_EQ(2, dev.write({0x11, 0x22}, 0x05));
    EXPECT_EQ(0x11, cpld.get(0x05));
    EXPECT_EQ(0x22, cpld.get(0x06));
    EXPECT_EQ(0, mux.control());
}

TEST_F(I2cCpldTest, FailingRegisterStopsTheBlockAndDeselects) {
    Hal::I2cCpld dev(0x70, "/dev/i2c-0", 0x08);
    bus0.failTransfers(0x48, 5, 2);  // the third register, through all retries
    try {
        dev.write({0x01, 0x02, 0x03}, 0);
        FAIL() << "no error";
    } catch (Hal::I2cCpldWrErr const& e) {
        EXPECT_STREQ("I2C CPLD write failure", e.what());
    }
    // Registers 0 and 1 took the new bytes and register 2 still holds 0xA2, so the block stops at
    // the failing register and writes nothing after it.
    EXPECT_EQ(0x01, cpld.get(0));
    EXPECT_EQ(0x02, cpld.get(1));
    EXPECT_EQ(0xA2, cpld.get(2));
    EXPECT_EQ(0, mux.control());
    // Five failing attempts with one second between them add up to four seconds of fake sleep.
    EXPECT_EQ(4s, slept());
    EXPECT_EQ(1u, log.startingWith(
                      "3 CPLD write byte failed : I2C: File I/O Error  [Input/output error] at I2cDev:"));

    // Both checks after this point rely on the fake clock and the log carrying over from the write
    // above.
    bus0.failTransfers(0x48, 5, 3);  // the second register's receive byte
    std::vector<unsigned char> out;
    EXPECT_THROW(dev.read(out, 0x10, 4), Hal::I2cCpldRdErr);
    // The first register, 0x10, arrived as 0xB0 before the failure, and it stays in out after the
    // throw.
    EXPECT_EQ(0xB0, out.at(0));
    EXPECT_EQ(0, mux.control());
    EXPECT_EQ(1u, log.startingWith("3 CPLD read byte failed : I2C: File I/O Error"));
}

// The mask 0x1 is one the emulation check rejects. The constructor throws, and the descriptor it
// had opened must already be closed.
TEST_F(I2cCpldTest, ConstructorWithoutSmbusEmulationLeavesNothingOpen) {
    int open = openDescriptors();
    bus0.setFuncs(0x00000001UL);
    try {
        Hal::I2cCpld dev(0x70, "/dev/i2c-0", 0x08);
        FAIL() << "no error";
    } catch (Hal::I2cFileIoErr const& e) {
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find("I2c driver does not support SMBUS emulation"));
    }
    EXPECT_EQ(open, openDescriptors());
}

}  // namespace
}  // namespace I2cTest
