// The super-I/O watchdogs on a simulated chip at 0x2E, and the interval
// rounding every hardware watchdog shares.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WatchdogKit.h"
#include "svc/watchdog/SuperIoWatchdogSvc.h"

namespace {

// The base alone, with the bounds a case asks for.
struct RoundingOnly : Hal::WatchdogSvc {
    // The protected bounds are set directly, so only roundupInterval's own logic is exercised.
    RoundingOnly(uint16_t min, uint16_t max, uint16_t by) {
        minInterval = min;
        maxInterval = max;
        step = by;
    }
    // The other overrides do nothing and exist only so the base class can be built.
    int init() override { return 0; }
    int system_active() override { return 0; }
    int enable(u_int16_t) override { return 0; }
    int disable() override { return 0; }
    int touch(u_int16_t) override { return 0; }
    int reboot() override { return 0; }
    int close() override { return 0; }
};

// Rounding goes up to the next multiple of step, then clamps: 7 with step 5 gives 10, 254 gives
// 255, and 300 is cut to 255.
TEST(WatchdogRounding, StepThenBounds) {
    struct {
        uint16_t min, max, step, in, out;
    } const cases[] = {
        {1, 255, 1, 0, 1},     {1, 255, 1, 1, 1},     {1, 255, 1, 300, 255},
        {2, 255, 1, 1, 2},     {1, 255, 5, 7, 10},    {1, 255, 5, 10, 10},
        {1, 255, 5, 254, 255}, {3, 613, 2, 65535, 3},  // rounds past 16 bits to 0: the minimum
    };
    for (auto const& c : cases) {
        // A fresh object per case keeps the bounds of one case out of the next.
        RoundingOnly wd(c.min, c.max, c.step);
        uint16_t v = c.in;
        wd.roundupInterval(&v);
        EXPECT_EQ(c.out, v) << c.min << "/" << c.max << "/" << c.step << ": " << c.in;
    }
}

// Peeks at the state the operations keep.
template <class T>
struct SioPeek : T {
    std::string nameOf() const { return this->name; }
    uint16_t current() const { return this->currentInterval; }
    // Both flags are bits in the one protected flags word.
    bool enabled() const { return (this->flags & Hal::WatchdogSvc::kEnabled) != 0; }
    bool found() const { return (this->flags & Hal::WatchdogSvc::kInitialised) != 0; }
};

class SuperIoWatchdog : public WdTest::SuperIoBoard {
protected:
    // The chip as a test wants it: its device id and its watchdog device's
    // runtime base.
    void chipIs(uint8_t id, uint16_t base) {
        // The id goes in register 0x20 and 0x05 in 0x21; the base is split high then low into
        // device 0x0A's registers 0x60 and 0x61.
        chip->setReg(0x20, id);
        chip->setReg(0x21, 0x05);
        chip->setDeviceReg(0x0A, 0x60, static_cast<uint8_t>(base >> 8));
        chip->setDeviceReg(0x0A, 0x61, static_cast<uint8_t>(base));
    }
};

TEST_F(SuperIoWatchdog, InitFindsTheChipOnce) {
    // 0x7F still matches a 0x7C chip.
    chipIs(0x7F, 0x0A00);  // the low two bits are not the device's
    SioPeek<Hal::VoltraneWatchdogSvc> wd;
    EXPECT_EQ("Voltrane WDT", wd.nameOf());
    EXPECT_EQ(0, wd.init());
    // The sequence is: enter with 0x55, read 0x20 and 0x21, select device 0x0a, activate it at
    // 0x30, read the base, leave with 0xaa, then three writes at base + 0x47, 0x67 and 0x65.
    EXPECT_EQ((WdTest::Ops{"2e<55", "2e<20", "2f>7f", "2e<21", "2f>05", "2e<07", "2f<0a", "2e<30", "2f<01",
                           "2e<60", "2f>0a", "2e<61", "2f>00", "2e<aa", "a47<8e", "a67<00", "a65<80"}),
              ops());
    EXPECT_EQ(1, chip->deviceReg(0x0A, 0x30)) << "the watchdog device is activated";
    EXPECT_FALSE(chip->configMode());
    EXPECT_EQ(3, ports().privilegeLevel());
    EXPECT_TRUE(wd.found());
    EXPECT_FALSE(wd.enabled());

    ports().clearTrace();
    // A second init touches no port, refused accesses included.
    EXPECT_EQ(0, wd.init());
    EXPECT_TRUE(portsUntouched());
}

TEST_F(SuperIoWatchdog, EnableTouchDisableAndReboot) {
    chipIs(0x7C, 0x0A00);
    SioPeek<Hal::VoltraneWatchdogSvc> wd;
    ASSERT_EQ(0, wd.init());
    ports().clearTrace();

    // Not enabled yet: a touch writes nothing.
    EXPECT_EQ(0, wd.touch(30));
    EXPECT_TRUE(portsUntouched());

    struct {
        uint16_t seconds;
        char const* written;
    } const enables[] = {{1000, "a66<ff"}, {0, "a66<00"}, {30, "a66<1e"}, {1, "a66<01"}};
    for (auto const& e : enables) {
        ports().clearTrace();
        EXPECT_EQ(0, wd.enable(e.seconds));
        EXPECT_EQ((WdTest::Ops{e.written}), ops()) << e.seconds;
        EXPECT_TRUE(wd.enabled());
    }
    // The stored interval follows the last enable.
    EXPECT_EQ(1, wd.current());

    ports().clearTrace();
    EXPECT_EQ(0, wd.touch(40));
    // A touch with a new interval writes it straight away (40 = 0x28) and stores it.
    EXPECT_EQ((WdTest::Ops{"a66<28"}), ops());
    EXPECT_EQ(40, wd.current());

    ports().clearTrace();
    EXPECT_EQ(0, wd.disable());
    EXPECT_EQ(0, wd.touch(40));
    // The single "a66<00" comes from disable; the touch after it writes nothing.
    EXPECT_EQ((WdTest::Ops{"a66<00"}), ops());
    EXPECT_FALSE(wd.enabled());

    // After a reboot the count stays where it is: no heartbeat takes it back.
    ports().clearTrace();
    EXPECT_EQ(0, wd.enable(20));
    EXPECT_EQ(0, wd.reboot());
    // Reboot writes the count 0xff, then 4 to register 0x68.
    EXPECT_EQ((WdTest::Ops{"a66<14", "a66<ff", "a68<04"}), ops());
    ports().clearTrace();
    EXPECT_EQ(0, wd.touch(30));
    EXPECT_EQ(0, wd.enable(90));
    // After reboot, touch and enable do nothing, and the interval stays at 20 with the enabled
    // flag still set.
    EXPECT_TRUE(portsUntouched());
    EXPECT_TRUE(wd.enabled());
    EXPECT_EQ(20, wd.current());

    EXPECT_EQ(0, wd.system_active());
    EXPECT_EQ(0, wd.close());
    EXPECT_TRUE(portsUntouched());
}

TEST_F(SuperIoWatchdog, EachPlatformsRegisters) {
    struct Platform {
        Hal::SuperIoWdtRow const& row;
        std::function<Hal::WatchdogSvc*()> make;
    } const platforms[] = {
        {Hal::kVoltraneWdt, [] { return new Hal::VoltraneWatchdogSvc; }},
        {Hal::kCaldrixWdt, [] { return new Hal::CaldrixWatchdogSvc; }},
    };
    // A base other than 0x0A00 shows that register addresses are taken from the device, not fixed.
    unsigned const base = 0x0290;
    for (Platform const& p : platforms) {
        SCOPED_TRACE(p.row.name);
        EXPECT_LT(std::string(p.row.name).size(), 32u);
        EXPECT_EQ(0, p.row.deviceId & 0x03) << "the id is compared in its upper six bits";
        // Setting 0x02 checks that the low bits are ignored in the id comparison.
        chipIs(static_cast<uint8_t>(p.row.deviceId | 0x02), base);
        std::unique_ptr<Hal::WatchdogSvc> wd(p.make());
        ports().clearTrace();
        ASSERT_EQ(0, wd->init());
        WdTest::Ops all = ops();
        // 14 configuration accesses and 3 runtime writes, as in InitFindsTheChipOnce.
        ASSERT_EQ(17u, all.size());
        auto op = [&](uint8_t reg, char dir, unsigned value) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%x%c%02x", base + reg, dir, value);
            return std::string(buf);
        };
        EXPECT_EQ((WdTest::Ops{op(p.row.pinReg, '<', p.row.pinValue), op(p.row.configReg, '<', 0),
                               op(p.row.modeReg, '<', 0x80)}),
                  WdTest::Ops(all.end() - 3, all.end()));
        ports().clearTrace();
        wd->enable(1000);
        wd->reboot();
        // enable(1000) writes 0xFF; reboot writes 0xFF again, then 4 to the control register.
        EXPECT_EQ((WdTest::Ops{op(p.row.countReg, '<', 0xFF), op(p.row.countReg, '<', 0xFF),
                               op(p.row.controlReg, '<', 4)}),
                  ops());
    }
}

TEST_F(SuperIoWatchdog, FailedInitLeavesThePortsAlone) {
    struct Case {
        char const* what;
        uint8_t id;
        bool iopl;
        bool keyOf87;  // a chip entered with two 0x87 instead
        char const* logged;
    } const cases[] = {
        {"no privilege", 0x7C, false, false, "SuperIo watchdog iopl"},
        {"another chip", 0x90, true, false, "Super I/O chip not found"},
        {"another key", 0x7C, true, true, "Super I/O chip not found"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Hal::Hw::ScopedSimBackend caseHw;
        // A chip keyed with two 0x87 bytes ignores the 0x55 the service sends, so its id does not
        // match.
        auto sio = std::make_shared<Hal::Hw::SimSuperIoConfig>(
            0x2E, c.keyOf87 ? std::vector<unsigned char>{0x87, 0x87} : std::vector<unsigned char>{0x55});
        sio->setReg(0x20, c.id);
        caseHw.sim().ports().plug(0x2E, 2, sio);
        if (!c.iopl) {
            caseHw.sim().ports().refuseIopl(EPERM);
        }
        log.clear();
        SioPeek<Hal::VoltraneWatchdogSvc> wd;
        // Init reports failure with -1, while the calls below return 1.
        EXPECT_EQ(-1, wd.init());
        EXPECT_EQ((std::vector<std::string>{c.logged}), log.with(Hal::LOG_LVL_ERR));
        EXPECT_FALSE(wd.found());
        EXPECT_FALSE(sio->configMode()) << "configuration mode is left again";
        WdTest::Ops tried = HalTest::portOps(caseHw.sim().ports());
        if (c.iopl) {
            // Four accesses: 0x55, the 0x20 select, the id read, and the 0xaa exit, so
            // configuration mode is always left.
            ASSERT_EQ(4u, tried.size()) << "enter, read the id, leave";
            EXPECT_EQ("2e<aa", tried.back());
        } else {
            EXPECT_TRUE(tried.empty());
        }

        // Nothing is driven without the ports.
        caseHw.sim().ports().clearTrace();
        // After a failed init, every call returns 1 and leaves the ports untouched.
        EXPECT_EQ(1, wd.enable(30));
        EXPECT_EQ(1, wd.touch(30));
        EXPECT_EQ(1, wd.disable());
        EXPECT_EQ(1, wd.reboot());
        EXPECT_TRUE(caseHw.sim().ports().trace().empty());
        EXPECT_FALSE(wd.enabled());
    }
}

}  // namespace
