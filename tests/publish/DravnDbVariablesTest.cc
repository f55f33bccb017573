// Database variables, the power-supply monitoring settings and the chassis
// overheat exchange, through the simulated daemon and the recording fakes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DravnHostFixture.h"
#include "client/hal.h"

namespace {

// What the host sent of the operations these functions send (the start's
// own messages left out).
std::vector<HalTest::DravnFrame> sentOfOwn(std::vector<HalTest::DravnFrame> frames) {
    // Takes the frames by value and moves out only those that carry an operation 2908, 2917 or
    // 2911, so messages the host sends for anything else (such as those of the start) are dropped.
    std::vector<HalTest::DravnFrame> out;
    for (HalTest::DravnFrame& f : frames) {
        if (f.op(2908) != nullptr || f.op(2917) != nullptr || f.op(2911) != nullptr) {
            out.push_back(std::move(f));
        }
    }
    return out;
}

using HalTest::DravnItem;
using HalTest::DravnItems;

// Wraps the items in a 2122 structure under the operation `op`; dbNamed uses operation 2908 with
// the name under 2123 and the value under 2125, and the table also builds 2906 variables directly.
DravnItem dbVariable(uint32_t op, DravnItems items) {
    return DravnItem::structure(op, {DravnItem::structure(2122, std::move(items))});
}

DravnItem dbNamed(const char* name, const char* value) {
    return dbVariable(2908, {DravnItem::string(2123, name), DravnItem::string(2125, value)});
}

// Starts the host as "gruskd" and clears the log so each test sees only its own lines; TearDown
// puts log_level_override back to 0 because PowerSuppliesAndLogLevel sets it to 6 and it would
// otherwise carry into the next test.
class DravnDbVariables : public HalTest::DravnHostFixture {
protected:
    void SetUp() override {
        HalTest::DravnHostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(0, start("gruskd"));
        log.clear();
    }
    void TearDown() override {
        log_level_override = 0;
        HalTest::DravnHostFixture::TearDown();
    }
};

// Compares exact values: "Enable" is expected to give setQuietBoot 0 while "enable" gives 1, and
// an empty 2125 followed by 2126 "enable" gives setQuietBoot 1, so the 2126 value is read in that
// case; a margin outside 0 to 255 or not a number is not stored.
TEST_F(DravnDbVariables, SettingsTable) {
    const struct {
        const char* what;
        DravnItem variable;
        std::vector<std::string> settings;
        std::vector<std::string> margins;
    } cases[] = {
        {"quiet boot, capital E", dbNamed("boot.quiet", "Enable"), {"setQuietBoot 0"}, {}},
        {"net boot", dbNamed("boot.netreboot", "enable"), {"setNetBoot 1"}, {}},
        {"second value",
         dbVariable(2906, {DravnItem::string(2123, "boot.quiet"), DravnItem::string(2125, ""),
                           DravnItem::string(2126, "enable")}),
         {"setQuietBoot 1"}, {}},
        {"empty name", dbVariable(2906, {DravnItem::string(2123, ""), DravnItem::string(2125, "enable")}), {}, {}},
        {"no value", dbVariable(2906, {DravnItem::string(2123, "boot.quiet")}), {}, {}},
        {"fan control", dbNamed("platform.fantray.speedcontrol", "auto"), {"setFanSpeedCtrl 1"}, {}},
        {"lcd", dbNamed("platform.chassis.lcd", "disable"), {"lcdSetUserDisabled 1"}, {}},
        {"space margin", dbNamed("ssd.availablespace.warningmargin", "80"), {}, {"space 80"}},
        {"space margin 300", dbNamed("ssd.availablespace.warningmargin", "300"), {}, {}},
        {"space margin abc", dbNamed("ssd.availablespace.warningmargin", "abc"), {}, {}},
        {"wear-out margin", dbNamed("ssd.mediawearoutindicator.warningmargin", "7"), {}, {"mwi 7"}},
        {"other name", dbNamed("boot.other", "enable"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both recorders are cleared per case so each comparison holds only what this case's
        // request caused.
        HalTest::settingCalls().clear();
        HalTest::fakeStore().margins.clear();
        // A marker behind the variable shows its items were all passed.
        request({c.variable, dbNamed("boot.netreboot", "x")});
        std::vector<std::string> expected = c.settings;
        // The marker's value "x" is not "enable", so every case ends with setNetBoot 0; its
        // presence proves the handler went on past the case's variable, even when that variable
        // was refused.
        expected.push_back("setNetBoot 0");
        EXPECT_EQ(expected, HalTest::settingCalls());
        EXPECT_EQ(c.margins, HalTest::fakeStore().margins);
    }
    // The log is not cleared inside the loop, so the line written by the "space margin 300" case
    // is still there to be found.
    EXPECT_TRUE(log.anyLineWith("ssd.availablespace.warningmargin: margin \"300\" is not a number from 0 to 255"));
}

TEST_F(DravnDbVariables, PowerSuppliesAndLogLevel) {
    request({dbNamed("platform.powersupplymonitor.3", "enable"), dbNamed("platform.powersupplymonitor.auto", "enable")});
    EXPECT_EQ(1, hal_dravn_get_db_power_supply_monitor(3));
    EXPECT_EQ(1, hal_dravn_get_db_power_supply_auto_monitor());

    // A successful set both sends one message and makes the getter report 1 for monitor 2.
    dravn_power_supply_monitor_db_variable_set(2, true);
    EXPECT_EQ(1, hal_dravn_get_db_power_supply_monitor(2));
    // The next dravnmsg_send fails once with DRAVN_E_IO, so monitor 1's message is not sent and
    // its getter still reads 0.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_send", 1, DRAVN_E_IO));
    dravn_power_supply_monitor_db_variable_set(1, true);
    EXPECT_EQ(0, hal_dravn_get_db_power_supply_monitor(1));
    // Monitor 5 is expected to send nothing at all (only one own message is counted below) and to
    // read 0, as does monitor 0.
    dravn_power_supply_monitor_db_variable_set(5, true);
    EXPECT_EQ(0, hal_dravn_get_db_power_supply_monitor(5));
    EXPECT_EQ(0, hal_dravn_get_db_power_supply_monitor(0));
    std::vector<HalTest::DravnFrame> sent = sentOfOwn(hostMessages());
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((DravnItems{dbVariable(2908, {DravnItem::string(2123, "platform.powersupplymonitor.2"),
                                            DravnItem::string(2125, "enable")})}),
              sent[0].items);

    // The level variable is global, so its value is saved here and written back at the end of the
    // test.
    uint32_t* level = log_bindVar("talvo_libhal_log_level");
    ASSERT_NE(nullptr, level);
    uint32_t before = *level;
    // The test expects "warn" to leave the level as it was, while "Error" with a capital letter
    // sets 3; with log_level_override at 6, "crit" yields 6, so the override wins over the
    // variable's value.
    request({dbNamed("log.libhal.level", "warn")});
    EXPECT_EQ(before, *level);
    request({dbNamed("log.libhal.level", "Error")});
    EXPECT_EQ(3u, *level);
    log_level_override = 6;
    request({dbNamed("log.libhal.level", "crit")});
    EXPECT_EQ(6u, *level);
    *level = before;
}

TEST_F(DravnDbVariables, ChassisOverheat) {
    HalTest::fakePlatform().slot = 3;
    // Before any reply arrives, the getter reports 2 once a request has been made.
    hal_dravn_request_chassis_overheat();
    EXPECT_EQ(2, hal_dravn_get_chassis_overheat());
    // Builds one slot entry: the slot number under 4526 and its overheat flag under 5025, inside a
    // 4524 structure.
    auto slot = [](uint16_t n, uint32_t flag) {
        return DravnItem::structure(4524, {DravnItem::uword(4526, n), DravnItem::ulong(5025, flag)});
    };
    // A reply in which every slot's flag is 0 gives 0.
    request({DravnItem::structure(2920, {slot(1, 0), slot(2, 0)})});
    EXPECT_EQ(0, hal_dravn_get_chassis_overheat());
    hal_dravn_request_chassis_overheat();
    // The stray ulong 77 between the slots is passed over, and slot 2's flag of 1 makes the result
    // 1.
    request({DravnItem::structure(2920, {slot(1, 0), DravnItem::ulong(77, 1), slot(2, 1)})});
    EXPECT_EQ(1, hal_dravn_get_chassis_overheat());
    // The three own messages are the two 2917 requests and then the 2911 publication of this
    // blade's slot 3 with flag 1.
    hal_dravn_set_chassis_slot_overheat(1);
    std::vector<HalTest::DravnFrame> sent = sentOfOwn(hostMessages());
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ((DravnItems{DravnItem::structure(2917, {DravnItem::structure(4524)})}), sent[0].items);
    EXPECT_EQ((DravnItems{DravnItem::structure(2911, {slot(3, 1)})}), sent[2].items);
    // Without a known slot nothing is published.
    daemon.clearReceived();
    // When the slot lookup throws, setting the overheat must send nothing, checked after the
    // earlier messages have been cleared.
    HalTest::fakePlatform().faults.set("getChassisSlotId", HalTest::Fault::stdError, "no slot");
    hal_dravn_set_chassis_slot_overheat(1);
    EXPECT_TRUE(sentOfOwn(hostMessages()).empty());
}

}  // namespace
