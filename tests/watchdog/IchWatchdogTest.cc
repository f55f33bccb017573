// The ICH TCO watchdog on a simulated LPC bridge, TCO block and memory window.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "PciFixture.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimPortIo.h"
#include "dev/pci/PciDevErr.h"
#include "svc/watchdog/IchWatchdogSvc.h"

namespace {

using HalTest::le32;
// Access strings are compared as whole lists, so both their order and their count are checked.
typedef std::vector<std::string> Ops;

unsigned const kPmBase = Hal::Hw::SimBoardPorts::kPmBase;
unsigned const kTco = Hal::Hw::SimBoardPorts::kTcoBase;
// The root complex base and its general control register.
uint32_t const kRcba = 0x00104000;
// The register sits at 0x00104000 + 0x3410 = 0x00107410, inside the memory image that the fixture
// sizes to kRcba + 0x8000.
uint64_t const kGcs = kRcba + 0x3410;

class IchWatchdog : public ::testing::Test {
protected:
    // Every test starts from a bridge that reports both bases and a GCS of 0x464; init is expected
    // to clear 0x20 from it, which leaves 0x444.
    IchWatchdog() {
        lpc(kPmBase | 1, kRcba | 1);
        mem.put(kGcs, le32(0x00000464));
    }
    // The LPC bridge with these PMBASE and RCBA words.
    void lpc(uint32_t pmBase, uint32_t rcba) {
        // Function 0:31.0 gets the vendor, device and class words, with PMBASE at offset 0x40 and
        // RCBA at offset 0xF0; write() puts the fixture where the service reads it.
        pciFix.add(0, 31, 0, 0x8086, 0x27B8, 0x0601).set32(0x40, pmBase).set32(0xF0, rcba);
        pciFix.write();
    }
    Hal::Hw::SimTcoTimer& tco() { return *hw.sim().board().tco; }
    // GCS is read back little-endian. The top byte is widened to uint32_t before its 24-bit shift,
    // because an int shifted that far overflows once the byte is 0x80 or above.
    uint32_t gcs() {
        std::string b = mem.get(kGcs, 4);
        return uint8_t(b[0]) | uint8_t(b[1]) << 8 | uint8_t(b[2]) << 16 | uint32_t(uint8_t(b[3])) << 24;
    }
    // The granted accesses to the TCO block: "12<0003" a word written at
    // offset 0x12, "08>0800" a word read.
    Ops tcoOps() {
        Ops out;
        for (Hal::Hw::PortAccess const& a : hw.sim().ports().trace()) {
            // Refused accesses and ports outside the TCO block are dropped, so each list holds
            // only what reached the timer.
            if (!a.granted || a.port < kTco || a.port >= kTco + Hal::Hw::SimTcoTimer::kSize) {
                continue;
            }
            char buf[32];
            // A 16-bit access prints four hex digits and any other width prints two; '<' marks a
            // write and '>' a read.
            std::snprintf(buf, sizeof buf, a.width == 2 ? "%02x%c%04x" : "%02x%c%02x", a.port - kTco,
                          a.out ? '<' : '>', a.value);
            out.push_back(buf);
        }
        return out;
    }
    // Refused reads are still allowed; any write, or any access that was granted, counts as
    // touching the ports.
    bool portsUntouched() {
        for (Hal::Hw::PortAccess const& a : hw.sim().ports().trace()) {
            if (a.out || a.granted) {
                return false;
            }
        }
        return true;
    }

    // Members are built in declaration order, so root must come before pciFix and mem, which both
    // take files from it.
    HalTest::FixtureRoot root;
    Hal::Hw::ScopedSimBackend hw;
    HalTest::PciFixture pciFix{root};
    HalTest::PhysMemImage mem{root.file("/dev/mem"), kRcba + 0x8000};
};

TEST_F(IchWatchdog, InitClearsTheNoRebootBitOnceAndFindsTheTimer) {
    Hal::IchWatchdogSvc wd;
    EXPECT_EQ(0, wd.init());
    // 0x464 with 0x20 cleared gives 0x444.
    EXPECT_EQ(0x00000444u, gcs());
    // Init finds the timer from the configuration and memory alone, without one TCO port access.
    EXPECT_TRUE(tcoOps().empty());
    // Init raises the I/O privilege level to 3.
    EXPECT_EQ(3, hw.sim().ports().privilegeLevel());
    // Done once: a later init reads nothing and writes nothing.
    mem.put(kGcs, le32(0x20));
    // The bit is set again before this call, and GCS keeps 0x20, which shows the second init reads
    // and writes nothing.
    EXPECT_EQ(0, wd.init());
    EXPECT_EQ(0x20u, gcs());
}

// The table traces a 0.6 s tick with truncation: 60 s gives 100 ticks, 2 s gives 3.33, kept as 3,
// and 613 s gives 1021. The values 0, 1 and 615 are refused.
TEST_F(IchWatchdog, EnableLoadsTicksOfSixTenthsAndStartsTheTimer) {
    Hal::IchWatchdogSvc wd;
    ASSERT_EQ(0, wd.init());
    struct {
        uint16_t seconds;
        int ticks;  // -1: refused
    } const cases[] = {{1, -1}, {2, 3}, {3, 5}, {60, 100}, {613, 1021}, {614, 1023}, {615, -1}, {0, -1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Each case starts halted (0x0800) with 0x0100 also set, and with nonzero status words, so
        // the read-modify-write and the status clearing both show in the results.
        tco().setReg16(Hal::Hw::SimTcoTimer::kCnt1, 0x0800 | 0x0100);
        tco().setReg16(Hal::Hw::SimTcoTimer::kSts1, 0x0F0F);
        tco().setReg16(Hal::Hw::SimTcoTimer::kSts2, 0x0006);
        hw.sim().ports().clearTrace();
        // The "00<0001" write counts as one reload.
        unsigned const reloads = tco().reloads();
        if (c.ticks < 0) {
            EXPECT_EQ(1, wd.enable(c.seconds));
            EXPECT_TRUE(tcoOps().empty());
            EXPECT_TRUE(tco().halted());
            continue;
        }
        EXPECT_EQ(0, wd.enable(c.seconds));
        char tmr[16];
        std::snprintf(tmr, sizeof tmr, "12<%04x", c.ticks);
        // The order is: timer load, both status words written with 0xffff, reload, then control
        // read as 0x0900 and written back with only the 0x0800 halt bit cleared.
        EXPECT_EQ((Ops{tmr, "04<ffff", "06<ffff", "00<0001", "08>0900", "08<0100"}), tcoOps());
        EXPECT_EQ(c.ticks, tco().count());
        EXPECT_EQ(reloads + 1, tco().reloads());
        EXPECT_FALSE(tco().halted());
        EXPECT_EQ(0, tco().reg16(Hal::Hw::SimTcoTimer::kSts1));
        EXPECT_EQ(0, tco().reg16(Hal::Hw::SimTcoTimer::kSts2));
    }
}

TEST_F(IchWatchdog, DisableHaltsAndTouchReloadsWhatever) {
    Hal::IchWatchdogSvc wd;
    ASSERT_EQ(0, wd.init());
    ASSERT_EQ(0, wd.enable(30));
    hw.sim().ports().clearTrace();
    EXPECT_EQ(0, wd.disable());
    // Disable reads the control word and writes it back with the halt bit 0x0800 set.
    EXPECT_EQ((Ops{"08>0000", "08<0800"}), tcoOps());
    EXPECT_TRUE(tco().halted());
    // Halted or not, touch reloads, and its argument is not looked at.
    hw.sim().ports().clearTrace();
    // The 500 is ignored; the only access is the reload write.
    EXPECT_EQ(0, wd.touch(500));
    EXPECT_EQ((Ops{"00<0001"}), tcoOps());
    hw.sim().ports().clearTrace();
    EXPECT_EQ(0, wd.reboot());
    EXPECT_EQ(0, wd.system_active());
    EXPECT_EQ(0, wd.close());
    // Reboot, system_active and close issue no port access at all.
    EXPECT_TRUE(hw.sim().ports().trace().empty());
}

// Before a successful init, each call returns 1 without even a refused access.
TEST_F(IchWatchdog, NothingIsDrivenBeforeInit) {
    Hal::IchWatchdogSvc wd;
    EXPECT_EQ(1, wd.enable(30));
    EXPECT_EQ(1, wd.touch(30));
    EXPECT_EQ(1, wd.disable());
    EXPECT_TRUE(hw.sim().ports().trace().empty());
}

TEST_F(IchWatchdog, InitFailuresWriteNothing) {
    struct Case {
        char const* what;
        uint32_t pmBase;
        uint32_t rcba;
        bool iopl;
        bool memDev;
        char const* message;
    } const cases[] = {
        {"no privilege", kPmBase | 1, kRcba | 1, false, true,
         "ICH watchdog - iopl error:: Operation not permitted\n"},
        {"no PMBASE", 0x0000007F, kRcba | 1, true, true, "ICH watchdog - the LPC bridge has no PMBASE\n"},
        {"no memory device", kPmBase | 1, kRcba | 1, true, false,
         "ICH watchdog - Error opening /dev/mem:: No such file or directory\n"},
        {"no root complex base", kPmBase | 1, 0x00003FFF, true, true,
         "ICH watchdog - the LPC bridge has no root complex base\n"},
    };
    // Each case builds its own root, backend and PCI fixture, so the fixture from the constructor
    // plays no part here.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        HalTest::FixtureRoot caseRoot;
        Hal::Hw::ScopedSimBackend caseHw;
        HalTest::PciFixture pci(caseRoot);
        pci.add(0, 31, 0, 0x8086, 0x27B8, 0x0601).set32(0x40, c.pmBase).set32(0xF0, c.rcba);
        pci.write();
        std::unique_ptr<HalTest::PhysMemImage> image;
        // Without an image, opening "/dev/mem" fails with ENOENT, as the third case expects.
        if (c.memDev) {
            image.reset(new HalTest::PhysMemImage(caseRoot.file("/dev/mem"), kRcba + 0x8000));
            image->put(kGcs, le32(0x20));
        }
        if (!c.iopl) {
            caseHw.sim().ports().refuseIopl(EPERM);
        }
        Hal::IchWatchdogSvc wd;
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, wd.init());
        EXPECT_EQ(c.message, testing::internal::GetCapturedStderr());
        if (image) {
            // The 0x20 bit survives every failure, so no path clears GCS before all of its checks
            // have passed.
            EXPECT_EQ(le32(0x20), image->get(kGcs, 4));
        }
        EXPECT_EQ(1, wd.enable(30));
        EXPECT_TRUE(caseHw.sim().ports().trace().empty());
    }
}

TEST_F(IchWatchdog, ConfigurationReadErrorsReachTheCaller) {
    // A missing configuration file is not turned into a return of 1: the exception passes out of
    // init.
    std::remove(root.file("/proc/bus/pci/00/1f.0").c_str());
    Hal::IchWatchdogSvc wd;
    EXPECT_THROW(wd.init(), Hal::PciDevNotFndErr);
}

TEST_F(IchWatchdog, RegisterDump) {
    Hal::IchWatchdogSvc wd;
    ASSERT_EQ(0, wd.init());
    // 6 s / 0.6 gives 10 ticks, which shows as "a" in TCO_RLD and TCO_TMR below; values are
    // printed in hex.
    ASSERT_EQ(0, wd.enable(6));
    // The 16-bit value 0x5AA5 at offset 0x0C prints low byte first, as TCO_MSG1 a5 and TCO_MSG2
    // 5a.
    tco().setReg16(0x0C, 0x5AA5);
    testing::internal::CaptureStdout();
    wd.dump_tco_regs();
    EXPECT_EQ(
        "TCO base: 460\nTCO_RLD: a\nTCO_DAT_IN: 0\nTCO_DAT_OUT: 0\nTCO1_STS: 0\nTCO2_STS: 0\nTCO1_CNT: 0\n"
        "TCO2_CNT: 0\nTCO_MSG1: a5\nTCO_MSG2: 5a\nTCO_WDCNT: 0\nSW_IRQ_GEN: 0\nTCO_TMR: a\n",
        testing::internal::GetCapturedStdout());
    // Before init only the base is known.
    Hal::IchWatchdogSvc fresh;
    testing::internal::CaptureStdout();
    // Before init the base is 0 and no registers are read.
    fresh.dump_tco_regs();
    EXPECT_EQ("TCO base: 0\n", testing::internal::GetCapturedStdout());
}

// The platform classes are the ICH watchdog under another name.
template <class T>
struct Peek : T {
    // The accessors expose the protected name and roundupInterval, so the derived classes can be
    // compared without any hardware.
    std::string nameOf() const { return this->name; }
    uint16_t rounded(uint16_t v) {
        this->roundupInterval(&v);
        return v;
    }
};

TEST_F(IchWatchdog, PlatformClassesAddNothing) {
    Peek<Hal::IchWatchdogSvc> ich;
    Peek<Hal::SaskelWatchdogSvc> saskel;
    Peek<Hal::UlvarethWatchdogSvc> ulvareth;
    EXPECT_EQ("ICH WDT", ich.nameOf());
    EXPECT_EQ("ICH WDT", saskel.nameOf());
    EXPECT_EQ("ICH WDT", ulvareth.nameOf());
    // 1 rounds up to the minimum of 2 and 700 is cut to the maximum of 613, the same bounds as the
    // enable table.
    EXPECT_EQ(2, saskel.rounded(1));
    EXPECT_EQ(613, ulvareth.rounded(700));
    EXPECT_EQ(0, saskel.init());
    EXPECT_EQ(0, saskel.enable(2));
    // enable(2) loads 3 ticks here, as it does on the ICH class.
    EXPECT_EQ(3, tco().count());
}

}  // namespace
