/*
 * Tests the C watchdog wrappers. Each identifies the platform if needed, gets the watchdog service
 * from the registry and calls one operation, turning the outcome into a return code and log lines.
 * A null service gives 0 with a notice; a missing factory, failed identification or any exception
 * gives 12 with an error line. FakeWatchdog, installed through config().watchdog, lets a test set
 * the result or a throwing hook.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "RegistryFakes.h"
#include "TestFiles.h"
#include "core/hal_pfm.h"
#include "svc/watchdog/WatchdogSvc.h"

namespace {

using RegTest::config;

// A watchdog whose every operation answers `result`, or throws what
// `failure` throws; it remembers the last interval it was given.
struct FakeWatchdog : public Hal::WatchdogSvc {
    // Static because the factory hook creates the instance and the test holds no pointer to it;
    // SetUp resets all three.
    static int result;
    static std::function<void()> failure;
    static int lastSeconds;
    // Operations without an interval record -1.
    int answer(int seconds = -1) {
        lastSeconds = seconds;
        // The hook runs first, so it can throw anything, non-standard types included, instead of
        // returning.
        if (failure) {
            failure();
        }
        return result;
    }
    int init() override { return answer(); }
    int system_active() override { return answer(); }
    int enable(u_int16_t s) override { return answer(s); }
    int disable() override { return answer(); }
    int touch(u_int16_t s) override { return answer(s); }
    int reboot() override { return answer(); }
    int close() override { return answer(); }
};
int FakeWatchdog::result = 0;
std::function<void()> FakeWatchdog::failure;
int FakeWatchdog::lastSeconds = -1;

// Expected texts per wrapper; the notices and catch-all texts differ between wrappers, so each is
// spelled out.
struct WdFn {
    char const* name;
    std::function<int()> call;
    char const* notSupported;
    char const* errPrefix;
    char const* catchAll;
};

WdFn const kFns[] = {
    {"Init", [] { return halWatchdogInit(); }, "hardware watchdog not supported on this platform.",
     "HAL watchdogsvc init error: ", "HAL watchdogsvc init Unknown Exception"},
    {"SystemActive", [] { return halWatchdogSystemActive(); },
     "hardware watchdog not supported on this platform.",
     "HAL watchdogsvc system_active error: ", "HAL watchdogsvc system_active Unknown Exception"},
    {"Enable", [] { return halWatchdogEnable(30); }, "hardware watchdog not supported on this platform.",
     "HAL watchdogsvc enable error: ", "HAL watchdogsvc enable Unknown Exception"},
    {"Disable", [] { return halWatchdogDisable(); }, "hardware watchdog not supported on this platform.",
     "HAL watchdogsvc disable error: ", "HAL watchdogsvc disable Unknown Exception"},
    {"Touch", [] { return halWatchdogTouch(30); }, "hardware watchdog service not supported.",
     "HAL watchdogsvc touch error: ", "HAL watchdogsvc touch Unknown Exception"},
    {"Reboot", [] { return halWatchdogReboot(); }, "hardware watchdog reboot not supported.",
     "HAL watchdogsvc reboot error: ", "HAL Unknown Exception"},
};

class WatchdogC : public ::testing::Test {
protected:
    void SetUp() override {
        RegTest::resetAll();
        FakeWatchdog::result = 0;
        FakeWatchdog::failure = nullptr;
        FakeWatchdog::lastSeconds = -1;
        // Each test starts from a TEST platform, which identifies and has a factory; some tests
        // overwrite the file.
        root.write("/PLATFORM", "platform=TEST host=h family=0\n");
    }
    void TearDown() override { RegTest::resetAll(); }
    // Until this is called the factory supplies a null watchdog, which NullWatchdogIsNotAnError
    // relies on.
    void useFake() {
        config().watchdog = [] { return new FakeWatchdog; };
    }
    HalTest::FixtureRoot root;
    RegTest::LogRecorder log;
};

TEST_F(WatchdogC, NullWatchdogIsNotAnError) {
    for (WdFn const& fn : kFns) {
        log.lines.clear();
        // On the null service each wrapper returns 0 and logs a debug line naming the wrapper and
        // a notice, but no error.
        EXPECT_EQ(0, fn.call()) << fn.name;
        EXPECT_TRUE(
            log.has(Hal::LOG_LVL_DEBUG, std::string("Calling watchdog service for Watchdog") + fn.name))
            << fn.name;
        EXPECT_TRUE(log.has(Hal::LOG_LVL_NOTICE, fn.notSupported)) << fn.name;
        for (auto const& l : log.lines) {
            EXPECT_NE(Hal::LOG_LVL_ERR, l.level) << fn.name << ": " << l.text;
        }
    }
    // Only the watchdog service was ever created.
    EXPECT_EQ(std::vector<std::string>{"watchdog"}, config().created);
}

TEST_F(WatchdogC, OperationResultPassesThrough) {
    useFake();
    FakeWatchdog::result = 1;  // an interval the hardware cannot take
    EXPECT_EQ(1, halWatchdogEnable(3600));
    // The interval reaches the service unchanged: 3600 fits the u_int16_t parameter.
    EXPECT_EQ(3600, FakeWatchdog::lastSeconds);
    FakeWatchdog::result = 0;
    EXPECT_EQ(0, halWatchdogTouch(7));
    EXPECT_EQ(7, FakeWatchdog::lastSeconds);
}

TEST_F(WatchdogC, NoFactoryForPlatform) {
    root.write("/PLATFORM", "platform=K92 host=h family=0\n");
    for (WdFn const& fn : kFns) {
        log.lines.clear();
        // K92 identifies but has no factory, so every wrapper returns 12 and logs its own prefix
        // followed by "Unknown Type".
        EXPECT_EQ(12, fn.call()) << fn.name;
        EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, std::string(fn.errPrefix) + "Unknown Type")) << fn.name;
    }
}

TEST_F(WatchdogC, IdentificationFailure) {
    root.write("/PLATFORM", "platform=TEST family=0\n");
    std::string const err = "HalSvcs: 'host' field not found in /PLATFORM ";
    // Init reports identification errors under its own "watchdog init DEV exception: " prefix,
    // unlike Disable.
    EXPECT_EQ(12, halWatchdogInit());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "watchdog init DEV exception: " + err));
    EXPECT_EQ(12, halWatchdogDisable());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "HAL watchdogsvc disable error: " + err));
    // Nothing was stored: a later call identifies again.
    root.write("/PLATFORM", "platform=TEST host=h family=0\n");
    EXPECT_EQ(0, halWatchdogInit());
}

TEST_F(WatchdogC, ServiceFailures) {
    useFake();
    for (WdFn const& fn : kFns) {
        log.lines.clear();
        FakeWatchdog::failure = [] { throw std::runtime_error("ioctl failed"); };
        // A standard exception is logged as the wrapper's prefix plus what().
        EXPECT_EQ(12, fn.call()) << fn.name;
        EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, std::string(fn.errPrefix) + "ioctl failed")) << fn.name;

        log.lines.clear();
        FakeWatchdog::failure = [] { throw 5; };
        // A thrown int reaches the catch-all, which logs a fixed text with no detail; both paths
        // return 12.
        EXPECT_EQ(12, fn.call()) << fn.name;
        EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, fn.catchAll)) << fn.name;
    }
}

}  // namespace
