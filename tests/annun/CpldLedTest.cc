/*
 * Checks the CPLD LED helper against the fixture's CPLD model. In register 5, the status LED is
 * bit 0 and the alarm LED is the two-bit field at bits 2 and 3. The fixture starts the register at
 * 0xF2 and drives the helper through set(), which always passes slot 7. It counts register 5 reads
 * and writes to show that each steady update is a single read-modify-write. Blinking and timeouts
 * run on the shared TimerSvc, so tests advance the fixture clock and then wait with settled() or
 * eventually() for the timer thread's writes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CpldBusFixture.h"
#include "Eventually.h"
#include "core/TimerSvc.h"
#include "svc/annun/CpldLedHelper.h"

namespace {

using namespace Hal;
using namespace std::chrono_literals;

class CpldLeds : public HalTest::CpldBusFixture {
protected:
    // 0xF2 has bit 0 clear and the alarm field at zero, so tests begin with the status LED lit
    // green and the alarm LED off.
    CpldLeds() { cpld.set(5, 0xF2); }

    void set(unsigned led, unsigned color, unsigned blink, unsigned timeout) {
        LedFunction l = LedFunction(led);
        LedColor c = LedColor(color);
        unsigned slot = 7;
        helper.ledSet(l, c, blink, slot, timeout);
    }
    // Register 5 accesses so far: reads and writes.
    std::pair<int, int> accesses() {
        // The first count is reads and the second is writes.
        std::pair<int, int> n{0, 0};
        for (auto const& a : cpld.accesses()) {
            if (a.reg == 5) {
                (a.write ? n.second : n.first) += 1;
            }
        }
        return n;
    }
    // Counts are cumulative since the last clearAccesses(), so callers pass a running total of
    // expected writes rather than the number for one step.
    bool settled(int writes) {
        return HalTest::eventually([&] { return accesses().second >= writes; });
    }

    CpldLedHelper helper{0x70, "/dev/i2c-0", 8};
};

TEST_F(CpldLeds, SteadySettingsWriteOnlyTheirLedsBits) {
    EXPECT_TRUE(cpld.accesses().empty()) << "the helper writes nothing until set";
    struct {
        unsigned led, color;
        uint8_t before, after;
    } const cases[] = {
        {2, 3, 0xF2, 0xFA},                      // red: alarm field 2
        {2, 2, 0xF2, 0xF6},                      // amber: 1
        {2, 1, 0xFE, 0xF2},                      // green is not shown on the alarm LED
        {2, 0, 0xFE, 0xF2}, {0, 2, 0xF2, 0xF3},  // amber is not shown on the status LED
        {0, 3, 0xF2, 0xF3}, {0, 1, 0xF3, 0xF2},  // green lights it
        {0, 0, 0x0C, 0x0D},
    };
    // Red on the alarm LED puts 10 in bits 3:2, so 0xF2 becomes 0xFA. Green clears status bit 0,
    // and every other status colour sets it.
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.led) + "/" + std::to_string(c.color));
        cpld.set(5, c.before);
        // Restoring the start value and clearing the log per case makes the {1, 1} check count
        // only this call's read and write.
        cpld.clearAccesses();
        set(c.led, c.color, 0, 0);
        EXPECT_EQ(c.after, cpld.get(5));
        EXPECT_EQ((std::pair<int, int>{1, 1}), accesses());
    }

    // Refused: no LED of the helper, a colour beyond the two-bit field.
    cpld.clearAccesses();
    set(1, 2, 0, 0);
    set(3, 2, 0, 0);
    set(2, 4, 0, 0);
    // Refusals happen before any bus access and are only logged, never thrown.
    EXPECT_TRUE(cpld.accesses().empty());
    EXPECT_EQ(log.with(LOG_LVL_ERR), std::vector<std::string>({"ledSet: invalid LED number = 0x1",
                                                               "ledSet: invalid LED number = 0x3",
                                                               "ledSet: invalid LED color = 0x4"}));
    LedFunction led = LedFunction(3);
    LedColor color = LED_AMBER;
    unsigned blink = 9, slot = 0, timeout = 9;
    // An unknown LED logs and leaves every output as given, which the sentinel amber and 9 show.
    helper.ledGet(led, color, blink, slot, timeout);
    EXPECT_EQ(LED_AMBER, color);
    EXPECT_EQ(9u, blink);
    EXPECT_TRUE(log.has(LOG_LVL_ERR, "ledGet: invalid LED number = 0x3"));
}

TEST_F(CpldLeds, BlinkTogglesEachHalfPeriodWithOneReadAndOneWrite) {
    set(0, 1, 2, 0);  // 2 Hz: 250 ms
    EXPECT_EQ((std::pair<int, int>{0, 0}), accesses()) << "blinking starts from the current phase";
    // At 2 Hz the half-period is 250 ms. The first tick writes the lit phase 0xF2 again, and later
    // ticks flip bit 0; each tick is one read and one write.
    uint8_t const phases[] = {0xF2, 0xF3, 0xF2, 0xF3};
    int n = 0;
    for (uint8_t want : phases) {
        clock.advance(250ms);
        ++n;
        ASSERT_TRUE(settled(n));
        EXPECT_EQ(want, cpld.get(5)) << n;
        EXPECT_EQ((std::pair<int, int>{n, n}), accesses());
    }
    // A new setting replaces the blinking.
    set(0, 0, 0, 0);
    // The off setting costs one read and one write, and then the timer worker stops, so a further
    // second brings no toggle and bit 0 stays set.
    clock.advance(1s);
    EXPECT_TRUE(HalTest::eventually([] { return !TimerSvc::instance().workerRunning(); }));
    EXPECT_EQ((std::pair<int, int>{n + 1, n + 1}), accesses());
    EXPECT_EQ(0xF3, cpld.get(5));
}

TEST_F(CpldLeds, TimeoutSwitchesOffAndTheSettingIsKept) {
    set(2, 3, 0, 5);
    EXPECT_EQ(0xFA, cpld.get(5));
    // The 5 s are reached as 4 s, 999 ms and 1 ms; the second write is the switch-off.
    clock.advance(4s);
    clock.advance(999ms);
    clock.advance(1ms);
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(0xF2, cpld.get(5));
    LedFunction led = LED_ALARM;
    LedColor color = LED_OFF;
    unsigned blink = 9, slot = 0, timeout = 0;
    // The stored setting, red with a 5 s timeout, is still reported after the LED went dark.
    helper.ledGet(led, color, blink, slot, timeout);
    EXPECT_EQ(LED_RED, color);
    EXPECT_EQ(0u, blink);
    EXPECT_EQ(5u, timeout);
}

// 4294968 s is 4294968000 ms, which a 32-bit millisecond count wraps round
// to 704 ms. The status LED's blinking, at 500 and 1000 ms, shows that the
// timer thread has gone past that point.
TEST_F(CpldLeds, ATimeoutBeyond32BitMillisecondsIsNotCutShort) {
    set(2, 3, 0, 4294968);
    set(0, 1, 1, 0);
    clock.advance(1s);
    // Three writes: the alarm set, then status toggles at 500 and 1000 ms, because the blink set
    // itself writes nothing.
    ASSERT_TRUE(settled(3));
    EXPECT_EQ(0x08, cpld.get(5) & 0x0C) << "the alarm LED is still red";
    // It still goes off, after the longest wait the timer takes at most.
    clock.advance(std::chrono::seconds(4294968));
    EXPECT_TRUE(HalTest::eventually([&] { return (cpld.get(5) & 0x0C) == 0; }));
}

TEST_F(CpldLeds, AFrequencyBeyond500HzBlinksEveryMillisecond) {
    set(0, 1, 2000, 0);
    for (int n = 1; n <= 3; ++n) {
        // 2000 Hz would give a 0.25 ms half-period, so one write per 1 ms step shows the period
        // held at 1 ms.
        clock.advance(1ms);
        ASSERT_TRUE(settled(n)) << n;
    }
}

TEST_F(CpldLeds, FailedAccessIsLoggedAndRetriedAtTheNextUpdate) {
    // The failed write is logged and leaves 0xF2. The LED changes only because the test repeats
    // the set once writes work again.
    cpld.failWrite(5);
    set(2, 3, 0, 0);
    EXPECT_EQ(log.with(LOG_LVL_ERR, "ledSet failed"),
              std::vector<std::string>({"ledSet failed : I2C CPLD write failure"}));
    EXPECT_EQ(0xF2, cpld.get(5));
    cpld.failWrite(5, false);
    set(2, 3, 0, 0);
    EXPECT_EQ(0xFA, cpld.get(5));
}

TEST_F(CpldLeds, DestroyingABlinkingHelperStopsItsTimers) {
    {
        CpldLedHelper other(0x70, "/dev/i2c-0", 8);
        LedFunction led = LED_ALARM;
        LedColor color = LED_RED;
        unsigned blink = 4, slot = 0, timeout = 30;
        // A blinking set writes nothing at once, so any later write could only come from a timer
        // that outlived the helper.
        other.ledSet(led, color, blink, slot, timeout);
    }
    // 60 s passes every blink tick and the 30 s timeout.
    clock.advance(60s);
    EXPECT_TRUE(HalTest::eventually([] { return !TimerSvc::instance().workerRunning(); }));
    EXPECT_TRUE(cpld.writes().empty());
}

}  // namespace
