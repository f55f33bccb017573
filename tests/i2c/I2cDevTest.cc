/*
 * Tests Hal::I2cDev, Hal::I2CMux and a process-wide fixed device against simulated buses: the node
 * /dev/i2c/0 reaches bus1 and /dev/i2c-0 reaches bus0. The tests show the retry scheme: each
 * attempt logs a level-7 line, and each failed attempt except the last logs a level-6 line and
 * sleeps one second on the fake clock. They also check the bytes each SMBus kind puts on the wire,
 * the raw write layout, the emulation check on the functionality mask, descriptor cleanup on
 * failure, and multiplexer switching that must leave the descriptor addressing the device again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "I2cFixture.h"
#include "dev/i2c/I2CMux.h"
#include "dev/i2c/I2cDev.h"
#include "dev/i2c/MkI2cDev.h"

using namespace std::chrono_literals;
using Hal::Hw::SimI2cBus;

namespace I2cTest {
namespace {

// monitor is attached at 0x2E only by the tests that want answers. Without it, 0x2E is an absent
// device.
class I2cDevTest : public I2cFixture {
protected:
    Hal::Hw::SimI2cRegisters monitor;
};

TEST_F(I2cDevTest, AbsentDeviceRetriesOnceASecondThenThrows) {
    struct Case {
        int retries;
        size_t transfers;
    } const cases[] = {{4, 5}, {0, 1}, {-3, 1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.retries);
        Hal::I2cDev dev("/dev/i2c/0", 0x2E);
        bus1.clearTrace();
        log.clear();
        auto before = slept();
        try {
            dev.smbRead(0x10, c.retries);
            FAIL() << "read of an absent device succeeded";
        } catch (Hal::I2cFileIoErr const& e) {
            std::string const head = "I2C: File I/O Error  [No such device or address] at I2cDev:";
            std::string what = e.what();
            // The message must be exactly the head followed by one or more digits and nothing
            // else.
            EXPECT_EQ(0u, what.find(head)) << what;
            EXPECT_GT(what.size(), head.size()) << what;
            EXPECT_EQ(std::string::npos, what.find_first_not_of("0123456789", head.size())) << what;
        }
        EXPECT_EQ(c.transfers, bus1.trace().size());
        // There is one retry line fewer than attempts, because the last failure throws instead of
        // retrying.
        EXPECT_EQ(c.transfers - 1, log.count("6 I2C device not ready for reading, retrying"));
        EXPECT_EQ(c.transfers, log.count("7 I2C device reading from 0x2e address 0x10"));
        // One second per retry: with 4 retries, five transfers take four seconds.
        EXPECT_EQ(std::chrono::seconds(c.transfers - 1), slept() - before);
    }
}

TEST_F(I2cDevTest, EachTransferKindOnTheWireAndItsRetryText) {
    Hal::I2cDev dev("/dev/i2c/0", 0x2E);
    bus1.attach(0x2E, &monitor);
    monitor.set(0x10, 0xFF);
    // Both registers are set because the receive-byte case runs after the read at 0x10 has moved
    // the pointer on to 0x11.
    monitor.set(0x11, 0xFF);  // the register pointer moves on after each byte read
    struct Case {
        char const* name;
        std::function<void()> op;
        std::vector<Bytes> wire;  // the messages of the transfer that succeeds
        char const* attempt;
        char const* retry;
    } const cases[] = {
        {"read byte data",
         [&] { EXPECT_EQ(0xFF, dev.smbRead(0x110, 4)); },
         {{0x10}, {0xFF}},
         "7 I2C device reading from 0x2e address 0x110",
         "6 I2C device not ready for reading, retrying"},
        {"receive byte",
         [&] { EXPECT_EQ(0xFF, dev.smbReadByte(4)); },
         {{0xFF}},
         "7 I2C device reading from 0x2e",
         "6 I2C device not ready for reading, retrying"},
        {"write byte data",
         [&] { dev.smbWrite(0x21, 0x5A, 4); },
         {{0x21, 0x5A}},
         "7 I2C device writing to 0x2e address 0x21",
         "6 I2C device not ready for writing, retrying"},
        {"send byte",
         [&] { dev.smbWriteByte(0x10, 4); },
         {{0x10}},
         "7 I2C device writing to 0x2e",
         "6 I2C device not ready for writing, retrying"},
        {"write word data",
         [&] { dev.smbWriteWord(0x30, 0xBEEF, 4); },
         {{0x30, 0xEF, 0xBE}},
         "7 I2C device writing to 0x2e",
         "6 I2C device not ready for writing (-1), retrying"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        bus1.clearTrace();
        log.clear();
        // The first two transfers to 0x2E fail, so each operation succeeds on its third attempt
        // after two one-second retries.
        bus1.failTransfers(0x2E, 2);
        auto before = slept();
        c.op();
        auto trace = bus1.trace();
        ASSERT_EQ(3u, trace.size());
        std::vector<Bytes> wire;
        // Only the last transfer, the one that succeeded, is compared with the expected wire
        // bytes.
        for (auto const& m : trace.back().msgs) {
            wire.push_back(m.data);
        }
        EXPECT_EQ(c.wire, wire);
        EXPECT_EQ(3u, log.count(c.attempt));
        EXPECT_EQ(2u, log.count(c.retry));
        EXPECT_EQ(2s, slept() - before);
    }
    EXPECT_EQ(0x5A, monitor.get(0x21));
    EXPECT_EQ(0xEF, monitor.get(0x30));
    EXPECT_EQ(0xBE, monitor.get(0x31));
}

TEST_F(I2cDevTest, RawWriteIsSixBytesAndRawReadAlwaysThrows) {
    bus1.attach(0x2E, &monitor);
    Hal::I2cDev dev("/dev/i2c/0", 0x2E);
    dev.write(0x12, 0x345);
    ASSERT_EQ(1u, bus1.trace().size());
    // A raw write of 0x345 to register 0x12 is one six-byte message: the register after a leading
    // 0, then the value low byte first (0x45, 0x03), then two zero bytes.
    EXPECT_EQ((Bytes{0x00, 0x12, 0x45, 0x03, 0x00, 0x00}), bus1.trace()[0].msgs[0].data);

    // A bus that accepts only 4 of the 6 bytes makes the write throw, and so does a detached
    // device.
    bus1.shortWrite(4);
    EXPECT_THROW(dev.write(0x12, 0x345), Hal::I2cFileIoErr);
    bus1.attach(0x2E, nullptr);
    EXPECT_THROW(dev.write(0x12, 0x345), Hal::I2cFileIoErr);

    bus1.attach(0x2E, &monitor);
    bus1.clearTrace();
    EXPECT_THROW(dev.read(0x12), Hal::I2cFileIoErr);
    // A raw read throws before any transfer reaches the bus.
    EXPECT_TRUE(bus1.trace().empty());
}

TEST_F(I2cDevTest, SmbusEmulationNeedsOneBitOfTheMask) {
    Hal::I2cDev dev("/dev/i2c/0", 0x2E);
    // Masks the check accepts. Each rejected mask below gives the emulation message, with the
    // errno text in brackets.
    for (unsigned long funcs : {0x00010000UL, 0x80000000UL, 0x08000000UL, 0x8EFF0000UL}) {
        bus1.setFuncs(funcs);
        EXPECT_NO_THROW(dev.smbCheckEmulMode()) << std::hex << funcs;
    }
    for (unsigned long funcs : {0x00000001UL, 0x71000000UL, 0x0000FFFFUL}) {
        bus1.setFuncs(funcs);
        try {
            dev.smbCheckEmulMode();
            ADD_FAILURE() << std::hex << funcs;
        } catch (Hal::I2cFileIoErr const& e) {
            EXPECT_EQ(0, std::string(e.what()).find(
                             "I2C: File I/O Error I2c driver does not support SMBUS emulation ["))
                << e.what();
        }
    }
    // This mask passes on its own, so the failure here comes only from the query itself, and its
    // message carries the errno text instead of the emulation text.
    bus1.setFuncs(0x8EFF0000UL);
    bus1.failFuncs(EIO);
    try {
        dev.smbCheckEmulMode();
        ADD_FAILURE() << "a failing query passed";
    } catch (Hal::I2cFileIoErr const& e) {
        EXPECT_EQ(0, std::string(e.what()).find("I2C: File I/O Error  [Input/output error] at I2cDev:"))
            << e.what();
    }
}

TEST_F(I2cDevTest, FailingConstructorLeavesNoDescriptor) {
    int open = openDescriptors();
    // A node that doesn't exist, and an address above the 7-bit range, both throw after releasing
    // everything they had opened.
    EXPECT_THROW(Hal::I2cDev("/dev/i2c-7", 0x2E), Hal::I2cFileIoErr);
    EXPECT_THROW(Hal::I2cDev("/dev/i2c/0", 0x80), Hal::I2cFileIoErr);  // no such 7-bit address
    EXPECT_EQ(open, openDescriptors());
    {
        Hal::I2cDev dev("/dev/i2c/0", 0x2E);
        // An open device holds exactly one descriptor, which is released when it leaves scope.
        EXPECT_EQ(open + 1, openDescriptors());
        // Forcing takes an address that a kernel driver holds.
        bus1.setBusy(0x2E);
        EXPECT_NO_THROW(dev.setaddr(0x2E));
    }
    EXPECT_EQ(open, openDescriptors());
}

// Instance returns the same object every time. It sits at 0x60 on bus1, which is why the ASIC
// attached there answers its read.
TEST_F(I2cDevTest, FixedDevicesAreProcessWideOnTheirBus) {
    Hal::Hw::SimI2cRegisters asic;
    bus1.attach(0x60, &asic);
    asic.set(0x07, 0x42);
    Hal::I2cDev& dev = Hal::Zivo10I2cDev::Instance();
    EXPECT_EQ(&dev, &Hal::Zivo10I2cDev::Instance());
    EXPECT_EQ(0x60u, dev.addr());
    EXPECT_EQ(0x42, dev.smbRead(0x07, 0));
}

class I2CMuxTest : public I2cFixture {
protected:
    // The multiplexer sits at 0x70 on bus0, and the register chip at 0x48 is reachable only while
    // channel 0x08 is selected.
    void SetUp() override {
        bus0.attach(0x70, &mux);
        mux.attach(0x08, 0x48, &cpld);
    }
    Hal::Hw::SimI2cMux mux;
    Hal::Hw::SimI2cRegisters cpld;
    Hal::I2CMux setter;
};

// With one failure only the status read fails: that logs the read error but costs no sleep. Each
// further failure hits the control write, which sleeps a second and logs one retry line. The third
// failed write throws after 3 s.
TEST_F(I2CMuxTest, SwitchesAndSelectsTheDeviceAgain) {
    Hal::I2cDev dev("/dev/i2c-0", 0x48);
    struct Case {
        char const* name;
        int failures;  // of the multiplexer's transfers: the status read first
        char const* thrown;
        std::chrono::seconds slept;
    } const cases[] = {
        {"answers", 0, nullptr, 0s},
        {"status read fails", 1, nullptr, 0s},
        {"control write fails twice", 3, nullptr, 2s},
        {"control write fails three times", 4, "Mux write failure", 3s},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        bus0.clearTrace();
        bus0.failTransfers(0x70, c.failures);
        // Moving the descriptor to an unrelated address first shows that setMux itself selects the
        // device address again.
        hw.sim().i2cSelect(dev.fd(), 0x2C, true);
        auto before = slept();
        if (c.thrown) {
            try {
                setter.setMux(0x70, 0x08, dev.fd(), 0x48);
                ADD_FAILURE() << "no error";
            } catch (Hal::I2CMuxWrErr const& e) {
                EXPECT_STREQ(c.thrown, e.what());
            }
            // After a failed control write the descriptor is left addressing the multiplexer, not
            // the device.
            EXPECT_EQ(0x70u, hw.sim().i2cAddress(dev.fd()));
        } else {
            setter.setMux(0x70, 0x08, dev.fd(), 0x48);
            EXPECT_EQ(0x48u, hw.sim().i2cAddress(dev.fd()));
            EXPECT_EQ(0x08, mux.control());
            auto trace = bus0.trace();
            EXPECT_EQ((Bytes{0x08}), trace.back().msgs[0].data);
            // The device behind the channel now answers on the same descriptor.
            cpld.set(0x03, 0x77);
            EXPECT_EQ(0x77, dev.smbRead(0x03, 0));
        }
        EXPECT_EQ(c.slept, slept() - before);
        // Each one-second sleep comes with exactly one retry line.
        EXPECT_EQ(size_t(c.slept.count()), log.count("6 I2C device not ready for writing, retrying"));
        EXPECT_EQ(1u, log.count("7 setting i2c mux to 0x70: 0x8"));
        EXPECT_EQ(c.failures > 0 ? 1u : 0u, log.count("7 I2C Mux read error"));
        log.clear();
    }
}

TEST_F(I2CMuxTest, AddressSelectFailures) {
    Hal::I2cDev dev("/dev/i2c-0", 0x48);
    // If the multiplexer address is busy, setMux throws before any transfer.
    bus0.setBusy(0x70);
    EXPECT_THROW(setter.setMux(0x70, 0x08, dev.fd(), 0x48), Hal::I2CMuxAddrErr);
    EXPECT_TRUE(bus0.trace().empty());
    bus0.setBusy(0x70, false);
    bus0.setBusy(0x48);
    try {
        setter.setMux(0x70, 0x08, dev.fd(), 0x48);
        ADD_FAILURE() << "no error";
    } catch (Hal::I2CMuxAddrErr const& e) {
        EXPECT_STREQ("Mux error setting slave address", e.what());
    }
    // If only the device address is busy, the channel has already been switched to 0x08 before the
    // address error is thrown.
    EXPECT_EQ(0x08, mux.control());
}

// The chip answers only while its own channel, 0x08, is selected. Channel 0x20 and channel 0 both
// cut it off.
TEST_F(I2CMuxTest, ChannelGatesTheDevicesBehindIt) {
    Hal::I2cDev dev("/dev/i2c-0", 0x48);
    setter.setMux(0x70, 0x20, dev.fd(), 0x48);
    EXPECT_THROW(dev.smbRead(0, 0), Hal::I2cFileIoErr);
    setter.setMux(0x70, 0x08, dev.fd(), 0x48);
    EXPECT_NO_THROW(dev.smbRead(0, 0));
    setter.setMux(0x70, 0x00, dev.fd(), 0x48);
    EXPECT_THROW(dev.smbRead(0, 0), Hal::I2cFileIoErr);
}

}  // namespace
}  // namespace I2cTest
