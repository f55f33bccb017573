#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "Eventually.h"
#include "I2cFixture.h"
#include "dev/i2c/I2CMux.h"
#include "dev/i2c/I2cErr.h"
#include "dev/i2c/TKVSeeprom.h"

using namespace std::chrono_literals;

namespace I2cTest {
namespace {

std::string hex(unsigned v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*x", width, v);
    return buf;
}

// The EEPROM at 0x50 behind channel 4 (control word 4) of a multiplexer at
// 0x70 and of one at 0x71, holding a pattern with a stale byte 511.
class BoardSeeprom : public I2cFixture {
protected:
    BoardSeeprom() {
        bus0.attach(0x70, &mux70);
        bus0.attach(0x71, &mux71);
        mux70.attach(4, 0x50, &eeprom);
        mux71.attach(4, 0x50, &eeprom);
        eeprom.load(0, pattern());
    }

    static Bytes pattern() {
        Bytes b(512);
        for (size_t i = 0; i < b.size(); ++i) {
            b[i] = uint8_t(i * 37 + 11);
        }
        return b;
    }
    unsigned dataSum() {
        unsigned sum = 0;
        for (size_t i = 0; i < 511; ++i) {
            sum += eeprom.at(i);
        }
        return sum & 0xFF;
    }

    // The transfers on the bus, one word each: "mux70=4" (a control word
    // written), "w0010=aa" (a byte written), "p0010" (the address pointer
    // set), "r" (a byte received); "!" marks a failed one. The
    // multiplexers' status reads are left out.
    std::vector<std::string> steps() {
        std::vector<std::string> out;
        for (auto const& t : bus0.trace()) {
            auto const& m = t.msgs[0];
            std::string s;
            if (m.addr != 0x50) {
                if (t.msgs.size() != 1) {
                    continue;
                }
                s = "mux" + hex(m.addr, 2) + "=" + hex(m.data.at(0), 1);
            } else if (m.read()) {
                s = "r";
            } else if (m.data.size() == 3) {
                s = "w" + hex(m.data[0] << 8 | m.data[1], 4) + "=" + hex(m.data[2], 2);
            } else {
                s = "p" + hex(m.data.at(0) << 8 | m.data.at(1), 4);
            }
            out.push_back(t.err != 0 ? s + "!" : s);
        }
        return out;
    }
    // What reading bytes [from, to) puts on the bus.
    static std::vector<std::string> readSteps(unsigned from, unsigned to) {
        std::vector<std::string> out;
        for (unsigned a = from; a < to; ++a) {
            out.push_back("p" + hex(a & 0xFFFF, 4));
            out.push_back("r");
        }
        return out;
    }

    // Whether another thread can take the multiplexer's lock (bounded wait).
    static bool muxLockFree() {
        auto got = std::make_shared<std::atomic<bool>>(false);
        std::thread([got] {
            std::lock_guard<Hal::DevMutex> g(Hal::StaticLockable<Hal::I2CMux>::lock_);
            *got = true;
        }).detach();
        return HalTest::eventually([&] { return got->load(); });
    }

    Hal::Hw::SimI2cMux mux70;
    Hal::Hw::SimI2cMux mux71;
    Hal::Hw::SimI2cEeprom eeprom;
};

TEST_F(BoardSeeprom, WriteSwitchesToTheEepromWritesEachByteAndKeepsTheChecksum) {
    struct Case {
        int muxAddr;
        unsigned offset;
        Bytes data;
        bool checksum;
    } const cases[] = {
        {0x70, 0x10, {0xAA, 0xBB, 0xCC}, true},
        {0x71, 0x200, {0x01}, false},
        // Across byte 511: it ends up holding the checksum, not the byte.
        {0x70, 0x1FE, {0x11, 0x22, 0x33}, true},
        {0x70, 0xFFFF, {0x44}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(hex(c.offset, 4));
        eeprom.load(0, pattern());
        bus0.clearTrace();
        log.clear();
        Hal::TKVSeeprom dev(c.muxAddr);
        EXPECT_EQ(int(c.data.size()), dev.write(c.data, c.offset));

        std::string mux = "mux" + hex(unsigned(c.muxAddr), 2);
        std::vector<std::string> want = {mux + "=4"};
        for (size_t i = 0; i < c.data.size(); ++i) {
            want.push_back("w" + hex(c.offset + unsigned(i), 4) + "=" + hex(c.data[i], 2));
        }
        if (c.checksum) {
            auto reads = readSteps(0, 511);
            want.insert(want.end(), reads.begin(), reads.end());
            want.push_back("w01ff=" + hex(dataSum(), 2));
        }
        want.push_back(mux + "=0");
        EXPECT_EQ(want, steps());

        for (size_t i = 0; i < c.data.size(); ++i) {
            if (c.offset + i != 0x1FF) {
                EXPECT_EQ(c.data[i], eeprom.at(c.offset + i));
            }
        }
        EXPECT_EQ(c.checksum ? dataSum() : pattern()[511], eeprom.at(0x1FF));
        EXPECT_EQ(0, mux70.control() | mux71.control());
        EXPECT_EQ(1u,
                  log.count("7 TKVSeeprom: writing 0x" + hex(c.data[0], 1) + " to 0x" + hex(c.offset, 1)));
        EXPECT_EQ(c.checksum ? 1u : 0u, log.startingWith("7 TKVSeeprom: updating checksum 0x"));
        EXPECT_EQ(c.checksum ? 1u : 0u,
                  log.count("7 TKVSeeprom: updating checksum 0x" + hex(dataSum(), 1) + " at 0x1ff"));
    }
}

TEST_F(BoardSeeprom, ReadTakesEachByteFromItsAddressWrappingAtTheTop) {
    eeprom.load(0xFFFE, {0x5A, 0x6B});
    struct Case {
        unsigned offset;
        int length;
        Bytes out;
        std::vector<std::string> between;
    } const cases[] = {
        {0x20, 3, {pattern()[0x20], pattern()[0x21], pattern()[0x22]}, readSteps(0x20, 0x23)},
        {0xFFFF, 2, {0x6B, pattern()[0]}, readSteps(0xFFFF, 0x10001)},
        {0x20, 0, {}, {}},
    };
    Hal::TKVSeeprom dev(0x70);
    for (auto const& c : cases) {
        SCOPED_TRACE(hex(c.offset, 4));
        bus0.clearTrace();
        Bytes out(5, 0xEE);
        EXPECT_EQ(c.length, dev.read(out, c.offset, c.length));
        EXPECT_EQ(c.out, out);
        std::vector<std::string> want = {"mux70=4"};
        want.insert(want.end(), c.between.begin(), c.between.end());
        want.push_back("mux70=0");
        EXPECT_EQ(want, steps());
    }
}

// A range the address space cannot hold would wrap into the checksummed
// bytes; a negative length would ask for a huge buffer.
TEST_F(BoardSeeprom, BadRangesAreRefusedBeforeTheBusIsTouched) {
    Hal::TKVSeeprom dev(0x70);
    bus0.clearTrace();
    Bytes out = {1};
    EXPECT_THROW(dev.read(out, 0, -1), Hal::TKVSeepromRdErr);
    EXPECT_THROW(dev.write({0x01, 0x02}, 0xFFFF), Hal::TKVSeepromWrErr);
    EXPECT_THROW(dev.write({0x01}, 0x10000), Hal::TKVSeepromWrErr);
    // An end past 32 bits, whose sum wraps round in 32 bits to a small one.
    EXPECT_THROW(dev.write({0x01, 0x02}, 0xFFFFFFFF), Hal::TKVSeepromWrErr);
    EXPECT_TRUE(bus0.trace().empty());
    EXPECT_EQ(Bytes{1}, out);
    EXPECT_EQ(pattern()[0], eeprom.at(0));
}

TEST_F(BoardSeeprom, FailuresSwitchBackAndFreeTheLock) {
    Bytes const five = {1, 2, 3, 4, 5};
    Bytes const pat = pattern();
    // Five failures outlast a byte transfer's retries.
    struct Case {
        char const* name;
        unsigned addr;
        int after;  // transfers to `addr` that go through first
        int count;
        std::function<void(Hal::TKVSeeprom&)> op;
        char const* error;
        char const* line;  // the error line
        Bytes start;       // bytes 0 to 4 afterwards
        bool switchedBack;
    } const cases[] = {
        {"third byte written",
         0x50,
         2,
         5,
         [&](Hal::TKVSeeprom& d) { d.write(five, 0); },
         "TKV SEEPROM write failure",
         "3 SEEPROM write byte failed : I2C: File I/O Error",
         {1, 2, pat[2], pat[3], pat[4]},
         true},
        {"fifth byte read", 0x50, 8, 5,
         [&](Hal::TKVSeeprom& d) {
             Bytes out;
             d.read(out, 0, 8);
         },
         "TKV SEEPROM read failure", "3 SEEPROM read byte failed : I2C: File I/O Error",
         Bytes(pat.begin(), pat.begin() + 5), true},
        {"checksum read", 0x50, 3 + 20, 5, [&](Hal::TKVSeeprom& d) { d.write(five, 0); },
         "TKV SEEPROM write failure", "3 SEEPROM read byte failed : I2C: File I/O Error", five, true},
        {"checksum written", 0x50, 5 + 2 * 511, 5, [&](Hal::TKVSeeprom& d) { d.write(five, 0); },
         "TKV SEEPROM write failure", "3 SEEPROM update checksum failed", five, true},
        // Only the lock is let go when the first switch fails.
        {"multiplexer", 0x70, 0, 4, [&](Hal::TKVSeeprom& d) { d.write(five, 0); }, "Mux write failure",
         nullptr, Bytes(pat.begin(), pat.begin() + 5), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        eeprom.load(0, pattern());
        Hal::TKVSeeprom dev(0x70);
        bus0.clearTrace();
        log.clear();
        bus0.failTransfers(c.addr, c.count, c.after);
        std::string thrown;
        try {
            c.op(dev);
        } catch (std::exception const& e) {
            thrown = e.what();
        }
        EXPECT_EQ(c.error, thrown);
        if (c.line != nullptr) {
            EXPECT_EQ(1u, log.startingWith(c.line));
        }
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(c.start[i], eeprom.at(i)) << i;
        }
        EXPECT_EQ(pattern()[0x1FF], eeprom.at(0x1FF));
        auto s = steps();
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(c.switchedBack ? "mux70=0" : "mux70=4!", s.back());
        EXPECT_EQ(0, mux70.control());
        EXPECT_TRUE(muxLockFree());
    }
}

// The checksum operations use the bus as it stands: the test switches the
// multiplexer itself.
TEST_F(BoardSeeprom, ChecksumIsVerifiedAndUpdatedOverBytes0To510) {
    uint16_t none = 0;
    ASSERT_EQ(0, bus0.smbus(0x70, false, 4, 1, none));
    Hal::TKVSeeprom dev(0x70);

    bus0.clearTrace();
    EXPECT_EQ(-1, dev.eepromVerifyChecksum());
    EXPECT_EQ(1u, log.count("3 SEEPROM checksum invalid"));
    EXPECT_EQ(readSteps(0, 512), steps());

    auto before = slept();
    EXPECT_EQ(0, dev.eepromUpdateChecksum());
    EXPECT_EQ(dataSum(), eeprom.at(0x1FF));
    // 511 reads and a write, each with its 10 ms pause, on the fake clock.
    EXPECT_EQ(std::chrono::milliseconds(512 * 10), slept() - before);
    EXPECT_EQ(int(dataSum()), dev.eepromVerifyChecksum());
    EXPECT_EQ(1u, log.count("3 SEEPROM checksum invalid"));

    // A byte that cannot be read is no checksum to trust.
    struct Case {
        int after;
        size_t invalidLines;  // the data read failing ends the check before
    } const cases[] = {{10, 0}, {2 * 511, 1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.after);
        log.clear();
        bus0.failTransfers(0x50, 5, c.after);
        EXPECT_EQ(-1, dev.eepromVerifyChecksum());
        EXPECT_EQ(c.invalidLines, log.count("3 SEEPROM checksum invalid"));
        EXPECT_EQ(1u, log.startingWith("3 SEEPROM read byte failed : "));
    }
    bus0.failTransfers(0x50, 5, 10);
    EXPECT_EQ(-1, dev.eepromUpdateChecksum());
    EXPECT_EQ(int(dataSum()), dev.eepromVerifyChecksum());
}

TEST_F(BoardSeeprom, ConstructionNeedsTheBusAndSmbusTransfers) {
    int open = openDescriptors();
    bus0.setFuncs(0x1UL);
    EXPECT_THROW({ Hal::TKVSeeprom dev(0x70); }, Hal::I2cFileIoErr);
    std::filesystem::remove(root.file("/dev/i2c-0"));
    EXPECT_THROW({ Hal::TKVSeeprom dev(0x70); }, Hal::I2cFileIoErr);
    EXPECT_EQ(open, openDescriptors());
}

}  // namespace
}  // namespace I2cTest
