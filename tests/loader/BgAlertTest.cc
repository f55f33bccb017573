// The alert thread on the fake clock: the repeated line, its count, new and
// empty texts, start and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DaemonFixture.h"
#include "Eventually.h"
#include "LoaderKit.h"
#include "svc/loader/FwmgrGlue.h"

namespace {

class BgAlertRepeats : public LoaderKit::Fixture {
protected:
    // Moves the clock on until standard error has one line more; that line.
    std::string nextLine() {
        size_t const before = err.lines().size();
        HalTest::advanceClockUntil(clock, [&] { return err.lines().size() > before; });
        std::vector<std::string> const lines = err.lines();
        return lines.size() > before ? lines[before] : std::string("<none>");
    }
};

TEST_F(BgAlertRepeats, CountsSecondsSinceEachText) {
    Hal::fwmgr_bg_alert_start();
    Hal::fwmgr_log(FWM_LOG_ALERT, "Updating BIOS... DO NOT POWER DOWN");
    EXPECT_EQ(std::vector<std::string>{"Updating BIOS... DO NOT POWER DOWN"}, err.lines());
    EXPECT_EQ("Updating BIOS... DO NOT POWER DOWN (elapsed seconds:1)", nextLine());
    EXPECT_EQ("Updating BIOS... DO NOT POWER DOWN (elapsed seconds:2)", nextLine());

    // The same text again starts the count again.
    Hal::fwmgr_log(FWM_LOG_ALERT, "Updating BIOS... DO NOT POWER DOWN");
    EXPECT_EQ("Updating BIOS... DO NOT POWER DOWN (elapsed seconds:1)", nextLine());

    // An empty text silences the repetition; the thread keeps running and
    // takes the next text.
    size_t const silenced = err.lines().size();
    Hal::fwmgr_log(FWM_LOG_ALERT, "");
    clock.advance(std::chrono::seconds(1));
    Hal::fwmgr_log(FWM_LOG_ALERT, "Writing QBRX");
    // A thread that was slow to wake for the empty text takes the new one at
    // once, its first repetition already due: wait for the repetition itself,
    // never a clock tick past it.
    HalTest::advanceClockUntil(clock, [&] { return err.lines().size() >= silenced + 2; });
    std::vector<std::string> const lines = err.lines();
    EXPECT_EQ((std::vector<std::string>{"Writing QBRX", "Writing QBRX (elapsed seconds:1)"}),
              std::vector<std::string>(lines.begin() + static_cast<long>(silenced), lines.end()));

    // Stopping needs no tick of the clock.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        Hal::fwmgr_bg_alert_stop();
        stopped = true;
    });
    EXPECT_TRUE(HalTest::eventually([&] { return stopped.load(); }));
    stopper.join();
    size_t const after = err.lines().size();
    clock.advance(std::chrono::seconds(5));
    Hal::fwmgr_log(FWM_LOG_ALERT, "no thread");
    EXPECT_EQ(after + 1, err.lines().size());
}

TEST_F(BgAlertRepeats, OneThreadAtMost) {
    Hal::fwmgr_bg_alert_stop();  // none runs: nothing to do
    Hal::fwmgr_bg_alert_start();
    Hal::fwmgr_bg_alert_start();
    Hal::fwmgr_log(FWM_LOG_ALERT, "Checking");
    EXPECT_EQ("Checking (elapsed seconds:1)", nextLine());
    // A second thread would have written its own first line for this tick.
    EXPECT_EQ("Checking (elapsed seconds:2)", nextLine());
    Hal::fwmgr_bg_alert_stop();
    Hal::fwmgr_bg_alert_stop();
}

}  // namespace
