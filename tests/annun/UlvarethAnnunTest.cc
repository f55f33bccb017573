// The Q665 blades' annunciator: LEDs through the simulated LOP daemon, and
// the USB LCD's daemon kept in step with the module's link under the fixture
// root, through the command recorder and on the fake clock.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Eventually.h"
#include "LogLines.h"
#include "LopFixture.h"
#include "base/CommandRunner.h"
#include "core/SvcErr.h"
#include "dev/lop/MkLopCmdDev.h"
#include "svc/annun/UlvarethAnnunSvc.h"

namespace {

// The exact command text the recorder should see for a start; setResultFor keys on this same text,
// so the two must match exactly.
std::string const kLcdStart = "/usr/sbin/LCDd -c /etc/sysconfig/lcdproc/LCDd_ulvareth.conf &";
// The stop command as recorded, and the key for making stops fail.
std::string const kLcdStop = "killall -TERM LCDd";

// Builds on LopTest::Fixture, whose daemon, root and clock members the tests use: LED requests go
// to that daemon, the LCD's link and LCDd sit under root, and the service's pauses land on the
// fake clock.
class UlvarethAnnun : public LopTest::Fixture {
protected:
    // The base set-up runs first, then the command device and a service built on it, so each test
    // starts with no LCD state.
    void SetUp() override {
        LopTest::Fixture::SetUp();
        lop.reset(new Hal::MkLopCmdDev<1040>());
        svc.reset(new Hal::UlvarethAnnunSvc(*lop));
    }
    // The service goes before the command device it was built on.
    void TearDown() override {
        svc.reset();
        lop.reset();
    }

    // Casts the raw numbers straight to the enums with a zero timeout, so out-of-range values such
    // as led 5 or colour 9 reach the service unchecked.
    void set(unsigned led, unsigned color, unsigned blink, unsigned slot) {
        Hal::LedFunction l = Hal::LedFunction(led);
        Hal::LedColor c = Hal::LedColor(color);
        unsigned timeout = 0;
        svc->ledSet(l, c, blink, slot, timeout);
    }
    // The LOP command of the last datagram the daemon got.
    LopTest::Bytes lastCommand() {
        // Each datagram has an 8-byte lead before the LOP command; with nothing received an empty
        // command comes back instead of reading from an empty list.
        auto got = daemon.received();
        return got.empty() ? LopTest::Bytes()
                           : LopTest::Bytes(got.back().bytes.begin() + 8, got.back().bytes.end());
    }

    // The module's link, made again until its status-change time differs
    // from the old link's (file systems keep it in coarse steps).
    void plugLcd() {
        std::string const link = root.file("/dev/usb-lcd");
        std::filesystem::create_directories(root.file("/dev"));
        struct stat before {};
        // With no earlier link one creation is enough; with one, the loop repeats until the new
        // link's change time differs in seconds or nanoseconds.
        bool had = ::lstat(link.c_str(), &before) == 0;
        ASSERT_TRUE(HalTest::eventually([&] {
            std::filesystem::remove(link);
            std::filesystem::create_symlink("/dev/ttyACM0", link);
            struct stat now {};
            return ::lstat(link.c_str(), &now) == 0 && (!had || now.st_ctim.tv_sec != before.st_ctim.tv_sec ||
                                                        now.st_ctim.tv_nsec != before.st_ctim.tv_nsec);
        }));
    }
    void unplugLcd() { std::filesystem::remove(root.file("/dev/usb-lcd")); }
    // Any file here will do; without it the start is refused with a not-found error, as
    // DaemonFailuresAreLoggedAndTriedAgain shows.
    void installLcdd() { root.write("/usr/sbin/LCDd", "#!/bin/sh\n"); }
    std::vector<std::string> commands() { return cmds.rec().commands(); }
    // The daemon started by the service, and the record cleared.
    void runningDaemon() {
        installLcdd();
        plugLcd();
        ASSERT_TRUE(svc->lcdAvailable());
        svc->lcdRegister(0);
        ASSERT_TRUE(svc->lcdIsActive());
        // Drops the start command and its log lines so a test sees only what its own calls
        // produce.
        cmds.rec().clear();
        log.clear();
    }

    HalTest::LogLines log;
    Hal::Cmd::ScopedRecordingRunner cmds;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
    std::unique_ptr<Hal::UlvarethAnnunSvc> svc;
};

TEST_F(UlvarethAnnun, SetRequestsGoToTheBladesNode) {
    struct {
        unsigned led, color, blink, slot;
        LopTest::Bytes sent;
    } const cases[] = {
        {1, 2, 1, 3, {0x02, 0x3B, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x04, 0x64}},
        {2, 0, 1, 1, {0x02, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x00}},
        {0, 3, 0, 2, {0x02, 0x3B, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x01, 0x64}},
        {3, 1, 0, 8, {0x02, 0x39, 0x00, 0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x02, 0x64}},
        {4, 2, 0, 4, {0x02, 0x3A, 0x00, 0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x04, 0x64}},
    };
    // Running count of datagrams: each valid set must add exactly one, and daemonGot waits for
    // that total.
    size_t n = 0;
    for (auto const& c : cases) {
        set(c.led, c.color, c.blink, c.slot);
        ASSERT_TRUE(daemonGot(++n));
        EXPECT_EQ(c.sent, lastCommand()) << c.led << "/" << c.color << " slot " << c.slot;
    }
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "UlvarethAnnunSvc::ledSet: lednum 1 color 2 blink 1 blade 3"));

    // The chassis itself (slot 0) has none of them: nothing, whatever asked.
    set(5, 9, 0, 0);
    // Refused before anything is sent; the selector is looked at first.
    EXPECT_EQ("ledSet: unrecognized led object id",
              LopTest::thrownText<Hal::BadParmSvcErr>([&] { set(5, 4, 0, 1); }));
    // Led 0 is accepted, so it is colour 4 that is refused here.
    EXPECT_EQ("ledSet: unrecognized led color",
              LopTest::thrownText<Hal::BadParmSvcErr>([&] { set(0, 4, 0, 1); }));
    // Neither refusal nor the slot-0 request reached the daemon: the count is still the five from
    // the table.
    EXPECT_EQ(n, daemon.received().size());

    // A failed exchange is only logged.
    daemon.failNext(1);
    set(2, 3, 0, 1);
    EXPECT_EQ(1u,
              log.with(Hal::LOG_LVL_WARNING, "ledSet error: LopDev: sendLopCmd: Trelld status: 1").size());
}

TEST_F(UlvarethAnnun, GetDecodesTheReply) {
    struct {
        LopTest::Bytes data;
        Hal::LedColor color;
        unsigned blink;
        char const* fault;  // null: none
    } const cases[] = {
        {{4, 1, 100}, Hal::LED_RED, 4, nullptr},
        {{1, 0xFF, 0}, Hal::LED_OFF, 0, nullptr},
        {{2, 4, 100}, Hal::LED_AMBER, 0, nullptr},
        {{3, 2, 100}, Hal::LED_GREEN, 9, "Wrong action"},  // the colour was taken already
        {{4, 1}, Hal::LED_AMBER, 9, "bad packet size."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.data.size());
        // Each case primes the daemon's reply with its data bytes and clears the log and record,
        // so it is judged alone.
        daemon.setAnswer(60, 2, 0, {0, 0, c.data});
        log.clear();
        daemon.clearReceived();
        // The outputs start as sentinels (amber, blink 9, timeout 7) to show which ones ledGet
        // writes: timeout never changes, and on the size fault colour and blink both stay as set
        // here.
        Hal::LedFunction led = Hal::LED_ALARM;
        Hal::LedColor color = Hal::LED_AMBER;
        unsigned blink = 9, slot = 3, timeout = 7;
        svc->ledGet(led, color, blink, slot, timeout);
        ASSERT_TRUE(daemonGot(1));
        // The request is the same whatever the reply, since it depends only on the led and slot
        // asked for.
        EXPECT_EQ((LopTest::Bytes{0x01, 0x3C, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}),
                  lastCommand());
        EXPECT_EQ(c.color, color);
        EXPECT_EQ(c.blink, blink);
        EXPECT_EQ(7u, timeout);
        if (c.fault == nullptr) {
            EXPECT_TRUE(log.with(Hal::LOG_LVL_WARNING).empty());
            EXPECT_EQ(1u, log.with(Hal::LOG_LVL_DEBUG, "UlvarethAnnunSvc::ledGet: lednum 2 color ").size());
        } else {
            EXPECT_EQ((std::vector<std::string>{std::string("ledGet exception: UlvarethAnnunciator Service: "
                                                            "UlvarethAnnunciator Reply Pkt Error:  ") +
                                                c.fault}),
                      log.with(Hal::LOG_LVL_WARNING));
        }
    }

    daemon.failNext(1);
    log.clear();
    Hal::LedFunction led = Hal::LED_PRIMARY;
    Hal::LedColor color = Hal::LED_GREEN;
    unsigned blink = 0, slot = 1, timeout = 0;
    svc->ledGet(led, color, blink, slot, timeout);
    EXPECT_EQ(1u,
              log.with(Hal::LOG_LVL_WARNING, "ledGet error: LopDev: sendLopCmd: Trelld status: 1").size());

    // Slot 0 asks nothing and leaves the answers alone; a bad selector is
    // thrown.
    daemon.clearReceived();
    slot = 0;
    led = Hal::LedFunction(5);
    svc->ledGet(led, color, blink, slot, timeout);
    // Slot 0 returns before the led is checked, and colour keeps its earlier green.
    EXPECT_EQ(Hal::LED_GREEN, color);
    slot = 1;
    EXPECT_EQ("ledGet: unrecognized led object id", LopTest::thrownText<Hal::BadParmSvcErr>([&] {
                  svc->ledGet(led, color, blink, slot, timeout);
              }));
    EXPECT_TRUE(daemon.received().empty());
}

TEST_F(UlvarethAnnun, TheLcdDaemonFollowsTheModule) {
    installLcdd();
    plugLcd();
    EXPECT_TRUE(svc->lcdAvailable());
    EXPECT_FALSE(svc->lcdIsActive());
    EXPECT_TRUE(commands().empty());

    svc->lcdRegister(0);
    EXPECT_EQ((std::vector<std::string>{kLcdStart}), commands());
    // The start is followed by a one-second pause on the fake clock.
    EXPECT_EQ(std::chrono::seconds(1), clock.fake().slept());
    EXPECT_TRUE(svc->lcdIsActive());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "LCDd daemon started"));

    // Unchanged: nothing restarts.
    cmds.rec().clear();
    // Repeated checks and a register against the same link start nothing.
    EXPECT_TRUE(svc->lcdAvailable());
    EXPECT_TRUE(svc->lcdAvailable());
    svc->lcdRegister(0);
    EXPECT_TRUE(commands().empty());

    // Plugged again: a new link, a restart after a second's pause.
    plugLcd();
    EXPECT_TRUE(svc->lcdAvailable());
    // The check itself stops and restarts the daemon once it sees the new link.
    EXPECT_EQ((std::vector<std::string>{kLcdStop, kLcdStart}), commands());
    // The fake clock sums every pause: one second from the first start plus one from this restart
    // gives two.
    EXPECT_EQ(std::chrono::seconds(2), clock.fake().slept());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "USB LCD module moved since last check"));

    // Gone: stopped, once.
    cmds.rec().clear();
    unplugLcd();
    EXPECT_FALSE(svc->lcdAvailable());
    EXPECT_FALSE(svc->lcdAvailable());
    svc->lcdRegister(0);
    // Two checks and a register after unplugging give one stop between them.
    EXPECT_EQ((std::vector<std::string>{kLcdStop}), commands());
    EXPECT_FALSE(svc->lcdIsActive());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "No USB LCD module is plugged in."));
}

TEST_F(UlvarethAnnun, DaemonFailuresAreLoggedAndTriedAgain) {
    plugLcd();
    ASSERT_TRUE(svc->lcdAvailable());
    svc->lcdRegister(0);
    // Without LCDd under the root no start command is recorded, only the error line.
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ((std::vector<std::string>{"Failed to start LCD: /usr/sbin/LCDd not found"}),
              log.with(Hal::LOG_LVL_ERR));

    installLcdd();
    // A start returning status 1 is logged and leaves the daemon inactive; the next register tries
    // again and succeeds with status 0, so two starts are recorded.
    cmds.rec().setResultFor(kLcdStart, 1);
    svc->lcdRegister(0);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "Failed to start LCDd daemon"));
    EXPECT_FALSE(svc->lcdIsActive());
    cmds.rec().setResultFor(kLcdStart, 0);
    svc->lcdRegister(0);
    EXPECT_TRUE(svc->lcdIsActive());
    EXPECT_EQ((std::vector<std::string>{kLcdStart, kLcdStart}), commands());

    // A stop that fails counts the daemon as running: the next look tries
    // again.
    cmds.rec().clear();
    cmds.rec().setResultFor(kLcdStop, 1);
    unplugLcd();
    // Trace: on the first check the stop fails and the daemon still counts as running; on the
    // second it succeeds; on the third nothing is left to stop, giving two stops.
    EXPECT_FALSE(svc->lcdAvailable());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "Failed to stop LCDd daemon"));
    cmds.rec().setResultFor(kLcdStop, 0);
    EXPECT_FALSE(svc->lcdAvailable());
    EXPECT_FALSE(svc->lcdAvailable());
    EXPECT_EQ((std::vector<std::string>{kLcdStop, kLcdStop}), commands());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "LCDd daemon stopped"));
}

TEST_F(UlvarethAnnun, UnregisterAndTheUsersRequestStopTheDaemon) {
    // Never seen: nothing, not even a log line.
    svc->lcdToBroadcast();
    svc->lcdUnregister();
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(log.all().empty());

    runningDaemon();
    svc->lcdToBroadcast();
    // Each line is prefixed with its level: one notice at level 5, then two at level 6.
    EXPECT_EQ((std::vector<std::string>{kLcdStop}), commands());
    EXPECT_EQ((std::vector<std::string>{"5 LCD function disabled at user request", "6 Shutting down LCDd",
                                        "6 LCDd daemon stopped"}),
              log.levelsAndTexts());
    EXPECT_FALSE(svc->lcdIsActive());

    // Register starts the daemon again, so unregister has a running one to stop.
    svc->lcdRegister(0);
    cmds.rec().clear();
    svc->lcdUnregister();
    EXPECT_EQ((std::vector<std::string>{kLcdStop}), commands());

    // Plain flags, which the LCD logic does not read.
    EXPECT_FALSE(svc->lcdGetUserDisabled());
    EXPECT_FALSE(svc->fwGetUpdating());
    svc->lcdSetUserDisabled(true);
    svc->fwSetUpdating(true);
    EXPECT_TRUE(svc->lcdGetUserDisabled());
    EXPECT_TRUE(svc->fwGetUpdating());
    // No expectation follows: the call only has to return.
    svc->ledInit();
}

}  // namespace
