// GPIO registers of the I/O expander behind a multiplexer channel, and the
// management processor's reset through it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SysFixture.h"
#include "core/SvcErr.h"
#include "dev/i2c/I2cErr.h"
#include "svc/sys/BootFlagSysSvcs.h"
#include "svc/sys/ExpanderSysSvc.h"
#include "svc/sys/PendraxSysSvc.h"
#include "svc/sys/PwSysSvc.h"

namespace {

using SysTest::Ops;

// The boards with the expander: their multiplexer and how to make them.
struct Board {
    // Label passed to SCOPED_TRACE, so a failing check names the board it ran on.
    char const* name;
    // Bus address of the board's multiplexer; 0x70 or 0x71 decides which simulated expander and
    // multiplexer the checks read back.
    unsigned mux;
    std::function<std::unique_ptr<Hal::SysSvc>()> make;
};

// Two boards share the 0x70 multiplexer and one uses 0x71, so every loop below runs its checks
// against both simulated multiplexers.
Board const kBoards[] = {
    {"M637", 0x70, [] { return std::unique_ptr<Hal::SysSvc>(new Hal::M637SysSvc); }},
    {"Caldrix", 0x70, [] { return std::unique_ptr<Hal::SysSvc>(new Hal::CaldrixSysSvc); }},
    {"Pendrax", 0x71, [] { return std::unique_ptr<Hal::SysSvc>(new Hal::PendraxSysSvc); }},
};

class Expander : public SysTest::SysFixture {
protected:
    // Boards on 0x70 share expander70; every other board uses expander71.
    Hal::Hw::SimI2cRegisters& expanderOf(Board const& b) { return b.mux == 0x70 ? expander70 : expander71; }
    // Builds the trace entry for the multiplexer switching to a channel; for example, mux 0x71 and
    // "04" give "71<04".
    std::string mux(Board const& b, char const* channel) {
        return (b.mux == 0x70 ? "70<" : "71<") + std::string(channel);
    }
};

TEST_F(Expander, ResetDrivesRegisterThreeBitSevenLowThenHighEachWriteOnItsChannel) {
    for (Board const& b : kBoards) {
        SCOPED_TRACE(b.name);
        std::unique_ptr<Hal::SysSvc> svc = b.make();
        // Trace and log are cleared after construction, so only the reset's own traffic is
        // compared.
        bus0.clearTrace();
        log.clear();
        EXPECT_EQ(1, svc->lumoReset());
        Ops want;
        // Each of the four expander writes is bracketed by selecting channel 04 and returning to
        // 00. Registers 6 and 7 are written first, then register 3 with bit seven cleared (0x7F)
        // and set again (0xFF).
        for (char const* w : {"74:w06=ff", "74:w07=7f", "74:w03=7f", "74:w03=ff"}) {
            want.insert(want.end(), {mux(b, "04"), w, mux(b, "00")});
        }
        EXPECT_EQ(want, ops());
        // The last writes leave register 3 at 0xFF and register 7 at 0x7F.
        EXPECT_EQ(0xFF, expanderOf(b).get(3));
        EXPECT_EQ(0x7F, expanderOf(b).get(7));
        EXPECT_EQ((std::vector<std::string>{"LUMO Reset called"}), log.with(Hal::LOG_LVL_NOTICE));
        expectMuxLockFree();
    }
}

TEST_F(Expander, ReadingARegisterUsesTheSameFramingAndRestoresTheChannelOnFailure) {
    for (Board const& b : kBoards) {
        SCOPED_TRACE(b.name);
        std::unique_ptr<Hal::SysSvc> svc = b.make();
        expanderOf(b).set(3, 0x5A);
        bus0.clearTrace();
        // A read uses the same framing as a write: channel 04, one read of register 3, then back
        // to 00.
        EXPECT_EQ(0x5A, svc->readGpio(3));
        EXPECT_EQ((Ops{mux(b, "04"), "74:r03", mux(b, "00")}), ops());

        // The read retries four times a second apart, then fails; the
        // multiplexer is back on channel 0 and its lock free.
        bus0.clearTrace();
        expanderOf(b).setNak(true);
        auto before = slept();
        EXPECT_THROW(svc->readGpio(3), Hal::I2cFileIoErr);
        // Four retries one second apart add up to 4 s of simulated sleep.
        EXPECT_EQ(std::chrono::seconds(4), slept() - before);
        Ops got = ops();
        // One channel select, five read attempts (the first plus four retries) and one channel
        // restore make 7 entries.
        ASSERT_EQ(7u, got.size());
        EXPECT_EQ(mux(b, "04"), got.front());
        EXPECT_EQ(mux(b, "00"), got.back());
        // The multiplexer is back on channel 0 even though the read threw.
        EXPECT_EQ(0, (b.mux == 0x70 ? mux70 : mux71).control());
        expectMuxLockFree();
        expanderOf(b).setNak(false);
    }
}

TEST_F(Expander, FailedResetIsLoggedAndStopsAtTheFailingWrite) {
    for (Board const& b : kBoards) {
        SCOPED_TRACE(b.name);
        std::unique_ptr<Hal::SysSvc> svc = b.make();
        expanderOf(b).setNak(true);
        bus0.clearTrace();
        log.clear();
        // On failure the reset returns 0 instead of 1 and logs one error line rather than
        // throwing.
        EXPECT_EQ(0, svc->lumoReset());
        std::vector<std::string> errors = log.with(Hal::LOG_LVL_ERR);
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ(0u, errors[0].find("ResetReq exception: I2C: File I/O Error "));
        // Register 6 only, tried five times, then the channel is let go.
        Ops want = {mux(b, "04")};
        // Entries ending in '!' are the refused attempts; the reset gives up on register 6 and
        // never reaches registers 7 or 3.
        want.insert(want.end(), 5, "74:w06=ff!");
        want.push_back(mux(b, "00"));
        EXPECT_EQ(want, ops());
        EXPECT_EQ(0, (b.mux == 0x70 ? mux70 : mux71).control());
        expanderOf(b).setNak(false);
    }
}

// A platform whose expander writes are not offered.
class NoGpio : public Hal::M637SysSvc {
public:
    int writes = 0;
    // The count shows that the reset stops after its first write. Because the throw comes before
    // any bus access, the trace stays empty, which shows the channel is selected inside writeGpio
    // and not by the reset itself.
    void writeGpio(uint16_t, const uint8_t&) override {
        ++writes;
        throw Hal::NoSuchSvcErr("virtual void NoGpio::writeGpio(uint16_t, const uint8_t&)");
    }
};

TEST_F(Expander, UnsupportedWriteEndsTheResetWithOneInformationalLine) {
    NoGpio svc;
    bus0.clearTrace();
    // An unavailable service is reported at info level, gives a result of 0 and adds no error
    // line.
    EXPECT_EQ(0, svc.lumoReset());
    EXPECT_EQ(1, svc.writes);
    EXPECT_EQ((std::vector<std::string>{"Service virtual void NoGpio::writeGpio(uint16_t, const uint8_t&) "
                                        "unavailable for this platform"}),
              log.with(Hal::LOG_LVL_INFO));
    EXPECT_TRUE(log.with(Hal::LOG_LVL_ERR).empty());
    EXPECT_TRUE(ops().empty());
}

TEST_F(Expander, WritesRetryThroughABusyExpander) {
    Hal::M637SysSvc svc;
    // The first two transfers to the expander fail; each costs one retry, one second of sleep and
    // one log line, and the third write lands.
    bus0.failTransfers(kExpander, 2);
    svc.writeGpio(2, 0x33);
    EXPECT_EQ(0x33, expander70.get(2));
    EXPECT_EQ(std::chrono::seconds(2), slept());
    EXPECT_EQ(2u, log.count("6 I2C device not ready for writing, retrying"));
}

TEST_F(Expander, ServicesWithoutExpanderDoNotReset) {
    std::function<std::unique_ptr<Hal::SysSvc>()> const makers[] = {
        [] { return std::unique_ptr<Hal::SysSvc>(new Hal::ZembalSysSvc); },
        [] { return std::unique_ptr<Hal::SysSvc>(new Hal::UlvarethSysSvc); },
        [] { return std::unique_ptr<Hal::SysSvc>(new Hal::PwSysSvc); },
        [] { return std::unique_ptr<Hal::SysSvc>(new Hal::Gv157SysSvc); },
    };
    // These services have no expander: the defaults return 0, leave the value alone and touch
    // neither the bus nor the I/O ports.
    for (auto const& m : makers) {
        std::unique_ptr<Hal::SysSvc> svc = m();
        bus0.clearTrace();
        ports().clearTrace();
        EXPECT_EQ(0, svc->lumoReset());
        EXPECT_EQ(0, svc->readGpio(3));
        uint8_t v = 0x12;
        svc->writeGpio(3, v);
        EXPECT_TRUE(bus0.trace().empty());
        EXPECT_TRUE(ports().trace().empty());
    }
}

TEST_F(Expander, MissingBusLeavesNoService) {
    // Board services open the bus device when constructed, so without it construction throws and
    // no service is made.
    std::remove(root.file("/dev/i2c-0").c_str());
    for (Board const& b : kBoards) {
        EXPECT_THROW(b.make(), Hal::I2cFileIoErr) << b.name;
    }
}

}  // namespace
