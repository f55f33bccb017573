// The Tyan boards' watchdog: the board told from a BIOS image in the fixture's
// "/dev/mem", the chip's watchdog device behind its configuration ports.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Thrown.h"
#include "WatchdogKit.h"
#include "core/SvcErr.h"
#include "dev/firmware/BiosErr.h"
#include "svc/watchdog/TyanWatchdogSvc.h"

namespace {

// The accessors expose the stored interval, the enabled flag and the protected lock.
struct TyanPeek : Hal::TyanWatchdogSvc {
    uint16_t current() const { return currentInterval; }
    bool enabled() const { return (flags & kEnabled) != 0; }
    Hal::DevMutex& mutex() { return lock; }
};

// Where the AMI BIOS keeps its project tag.
uint64_t const kAmiTagAt = 0xFF4EC;

class TyanWatchdog : public WdTest::SuperIoBoard {
protected:
    // The enable sequence on the 2765 board's ports with this count.
    static WdTest::Ops enable2765(char const* count) {
        // The 2765 sequence: enter with 0x55, select device 8, then F1 ← 0x80, F2 ← count, F3 ←
        // 0x09, E2 ← 0x08, and exit with 0xaa; the count is two hex digits.
        return {"3f0<55", "3f0<07", "3f1<08", "3f0<f1", "3f1<80", "3f0<f2", std::string("3f1<") + count,
                "3f0<f3", "3f1<09", "3f0<e2", "3f1<08", "3f0<aa"};
    }
};

TEST_F(TyanWatchdog, TheBiosNamesTheBoard) {
    struct Case {
        char const* what;
        std::vector<std::pair<unsigned int, std::string>> texts;
        bool amiTag;
        unsigned int port;  // 0: no board of ours
        char const* found;
    } const cases[] = {
        {"Thunder 2765", {{0x100, "TYAN THUNDER 2765"}}, false, 0x3F0, "Tyan 2765 Watchdog device found."},
        {"2765 wins",
         {{0x100, "TYAN TIGER LE"}, {0x900, "TYAN THUNDER 2765"}},
         true,
         0x3F0,
         "Tyan 2765 Watchdog device found."},
        {"Thunder 251x", {{0x100, "TYAN THUNDER 251x"}}, false, 0x370, "Tyan 251x Watchdog device found."},
        {"Tiger LE", {{0xE000, "TYAN TIGER LE"}}, true, 0x370, "Tyan 251x Watchdog device found."},
        {"project tag", {{0x100, "TYAN THUNDER 2766"}}, true, 0x370, "Tyan K76 project tag found."},
        {"another board", {{0x100, "TYAN THUNDER"}}, false, 0, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The BIOS area is wiped so that no text from an earlier case stays behind.
        mem().clear(HalTest::kBiosAreaAddr, 0x10000);
        for (auto const& t : c.texts) {
            biosText(t.first, t.second);
        }
        if (c.amiTag) {
            mem().put(kAmiTagAt, "_TG_0AAWO");
        }
        syslog.rec().clear();
        // The fixture is shared by all cases, so the grants of the previous case are withdrawn
        // before the next.
        ports().ioperm(0, Hal::Hw::SimPortSpace::kPorts, 0);  // the grants of the case before
        if (c.port == 0) {
            // With no matching board, the constructor throws and logs nothing.
            EXPECT_EQ("watchdog device not found on this platform.",
                      HalTest::thrownText<Hal::NoSuchSvcErr>([] { Hal::TyanWatchdogSvc wd; }));
            EXPECT_TRUE(syslog.rec().lines().empty());
            continue;
        }
        TyanPeek wd;
        // Board detection and its syslog line happen in the constructor, before init.
        EXPECT_EQ((std::vector<std::pair<int, std::string>>{{134, c.found}}), syslog.rec().lines());

        // The board's ports, and its pin setting within the enable sequence.
        ports().clearTrace();
        // Init grants only the board's two ports and 0x201, through ioperm, leaving the privilege
        // level at 0 and accessing no port.
        ASSERT_EQ(0, wd.init());
        EXPECT_TRUE(ports().granted(c.port));
        EXPECT_TRUE(ports().granted(c.port + 1));
        EXPECT_TRUE(ports().granted(0x201));
        EXPECT_FALSE(ports().granted(c.port == 0x3F0 ? 0x370 : 0x3F0));
        EXPECT_FALSE(ports().granted(c.port + 2));
        EXPECT_EQ(0, ports().privilegeLevel());
        EXPECT_TRUE(portsUntouched());
        ASSERT_EQ(0, wd.enable(8));
        Hal::Hw::SimSuperIoConfig& sio = c.port == 0x3F0 ? *tyan2765 : *tyan;
        // Both boards get the same F1, F2 and F3 values.
        EXPECT_EQ(0x80, sio.deviceReg(8, 0xF1));
        EXPECT_EQ(8, sio.deviceReg(8, 0xF2));
        EXPECT_EQ(0x09, sio.deviceReg(8, 0xF3));
        if (c.port == 0x3F0) {
            EXPECT_EQ(0x08, sio.deviceReg(8, 0xE2));
            EXPECT_EQ(enable2765("08"), ops());
        } else {
            // The 251x board writes 0x18 to D3 and leaves E2 at 0.
            EXPECT_EQ(0x18, sio.deviceReg(8, 0xD3));
            EXPECT_EQ(0, sio.deviceReg(8, 0xE2));
        }
        EXPECT_FALSE(sio.configMode());
    }
}

TEST_F(TyanWatchdog, WithoutTheMemoryDeviceTheBiosErrorPassesOn) {
    // With no BIOS image in "/dev/mem", the constructor lets BiosRdErr pass out.
    EXPECT_THROW(Hal::TyanWatchdogSvc(), Hal::BiosRdErr);
}

TEST_F(TyanWatchdog, TouchReloadsOrEnablesAgain) {
    biosText(0x100, "TYAN THUNDER 2765");
    TyanPeek wd;
    ASSERT_EQ(0, wd.init());
    EXPECT_EQ(0, wd.touch(30));
    // A touch before enable does nothing.
    EXPECT_TRUE(portsUntouched()) << "not enabled: nothing";

    ASSERT_EQ(0, wd.enable(30));
    ports().clearTrace();
    EXPECT_EQ(0, wd.touch(30));
    // A touch with the same interval is one read of port 0x201.
    EXPECT_EQ((WdTest::Ops{"201>ff"}), ops());
    ports().clearTrace();
    EXPECT_EQ(0, wd.touch(60));
    // A different interval runs the full enable sequence with 60 = 0x3c.
    EXPECT_EQ(enable2765("3c"), ops());
    EXPECT_EQ(60, wd.current());

    // The interval stored is the rounded one; touch compares the argument.
    ports().clearTrace();
    // 1000 is stored rounded to 255, so touch(1000) never equals it and repeats the enable every
    // time, while touch(255) only reloads.
    ASSERT_EQ(0, wd.enable(1000));
    EXPECT_EQ(enable2765("ff"), ops());
    EXPECT_EQ(255, wd.current());
    for (int i = 0; i < 2; ++i) {
        ports().clearTrace();
        EXPECT_EQ(0, wd.touch(1000));
        EXPECT_EQ(enable2765("ff"), ops());
    }
    ports().clearTrace();
    EXPECT_EQ(0, wd.touch(255));
    EXPECT_EQ((WdTest::Ops{"201>ff"}), ops());

    // Zero is written as it is and counts as enabled.
    ports().clearTrace();
    EXPECT_EQ(0, wd.enable(0));
    EXPECT_EQ(enable2765("00"), ops());
    EXPECT_TRUE(wd.enabled());

    ports().clearTrace();
    EXPECT_EQ(0, wd.disable());
    // Disable writes 0 to F2 inside its own enter/exit pair.
    EXPECT_EQ((WdTest::Ops{"3f0<55", "3f0<07", "3f1<08", "3f0<f2", "3f1<00", "3f0<aa"}), ops());
    EXPECT_FALSE(wd.enabled());
    ports().clearTrace();
    EXPECT_EQ(0, wd.touch(0));
    EXPECT_TRUE(portsUntouched());

    EXPECT_EQ(0, wd.reboot());
    // Reboot writes E2 ← 0x08, then F4 ← 4.
    EXPECT_EQ((WdTest::Ops{"3f0<55", "3f0<07", "3f1<08", "3f0<e2", "3f1<08", "3f0<f4", "3f1<04", "3f0<aa"}),
              ops());
    EXPECT_EQ(4, tyan2765->deviceReg(8, 0xF4));
    ports().clearTrace();
    EXPECT_EQ(0, wd.system_active());
    EXPECT_EQ(0, wd.close());
    EXPECT_TRUE(portsUntouched());
}

TEST_F(TyanWatchdog, EveryPortAccessHoldsTheLock) {
    biosText(0x100, "TYAN TIGER LE");
    TyanPeek wd;
    ASSERT_EQ(0, wd.init());
    int accesses = 0;
    int unlocked = 0;
    // The observer counts each port access and checks that the service's lock is held while it
    // happens.
    ports().observe([&](Hal::Hw::PortAccess const&) {
        ++accesses;
        if (!HalTest::heldElsewhere(wd.mutex())) {
            ++unlocked;
        }
    });
    wd.enable(10);
    wd.touch(10);
    wd.touch(20);
    wd.disable();
    wd.reboot();
    ports().observe(nullptr);
    // On Tiger LE: enable 12, touch with the same interval 1, touch with a new interval (a full
    // enable) 12, disable 6, reboot 8.
    EXPECT_EQ(12 + 1 + 12 + 6 + 8, accesses);
    EXPECT_EQ(0, unlocked);
    // The lock is released once the calls return.
    EXPECT_FALSE(HalTest::heldElsewhere(wd.mutex()));
}

TEST_F(TyanWatchdog, RefusedPortsLeaveItUninitialised) {
    biosText(0x100, "TYAN THUNDER 2765");
    TyanPeek wd;
    ports().refuseIoperm(EPERM);
    testing::internal::CaptureStderr();
    // A refused ioperm makes init print the errno text and return 1, and no later call touches a
    // port.
    EXPECT_EQ(1, wd.init());
    EXPECT_EQ("ioperm:: Operation not permitted\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(1, wd.enable(30));
    EXPECT_EQ(1, wd.touch(30));
    EXPECT_EQ(1, wd.disable());
    EXPECT_EQ(1, wd.reboot());
    EXPECT_TRUE(portsUntouched());
    EXPECT_FALSE(wd.enabled());

    // Granted later, init goes through.
    ports().refuseIoperm(0);
    // A failed init can be retried, and it succeeds once ioperm is granted; the enable then writes
    // 30 to F2.
    EXPECT_EQ(0, wd.init());
    EXPECT_EQ(0, wd.enable(30));
    EXPECT_EQ(30, tyan2765->deviceReg(8, 0xF2));
}

}  // namespace
