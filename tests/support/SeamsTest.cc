/*
 * Tests of the seams that let HAL code run under test. rootedPath puts a root prefix before
 * absolute paths, taken from an environment variable. A replaceable time source sits behind
 * Hal::Time, TimeStamp_ ages, the C clock functions and condition waits. Command runners either
 * run commands in a shell or record them and return canned results. Each test installs the root,
 * fake clock or recorder it needs itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "TestFiles.h"
#include "base/CommandRunner.h"
#include "base/HalRoot.h"
#include "base/TimeSource.h"
#include "base/hal_time.h"
#include "karst/TimeStamp_.h"
#include "norv/SysExeCmd.h"

using namespace std::chrono;

namespace {

// Reads a file through the root prefix, so it sees the fixture's copy while a root is set.
std::string slurp(std::string const& p) {
    return HalTest::readFile(Hal::rootedPath(p));
}

TEST(HalRoot, RootedAndUnrootedReadsAgree) {
    HalTest::TempDir real;
    real.write("PLATFORM", "platform=Z100\n");
    std::string const absPath = real.file("PLATFORM");
    unsetenv(Hal::kHalRootEnv);
    // With no root set, the path is read as given.
    std::string plain = slurp(absPath);
    {
        HalTest::FixtureRoot root;
        root.write(absPath, "platform=Z100\n");
        // Under a root, absolute paths get the root put before them and relative ones are left
        // alone. The copy written there reads the same as the original.
        EXPECT_EQ(root.path() + absPath, Hal::rootedPath(absPath));
        EXPECT_EQ(plain, slurp(absPath));
        EXPECT_EQ("relative/x", Hal::rootedPath("relative/x"));
    }
    // Once the fixture root is gone, paths are no longer prefixed.
    EXPECT_EQ(absPath, Hal::rootedPath(absPath));
}

TEST(HalRoot, TrailingSlashOfRootIsFolded) {
    // Doubled trailing slashes of the root fold into one separator, and an empty root counts as
    // none.
    setenv(Hal::kHalRootEnv, "/tmp/fixture//", 1);
    EXPECT_EQ("/tmp/fixture/PLATFORM", Hal::rootedPath("/PLATFORM"));
    setenv(Hal::kHalRootEnv, "", 1);
    EXPECT_EQ("/PLATFORM", Hal::rootedPath("/PLATFORM"));
    unsetenv(Hal::kHalRootEnv);
}

TEST(TimeSource, FakeClockDrivesTimeStampAges) {
    Hal::Time::ScopedFakeSource fake;
    libkarst::TimeStamp_ ts;
    EXPECT_TRUE(ts.imprint());
    auto realStart = steady_clock::now();
    fake.advance(seconds(6));
    // Six fake seconds age the stamp by 6 s, that is 6,000,000 µs. Adding 999,999 µs more still
    // truncates to 6 s.
    EXPECT_EQ(6u, ts.getAgeInSec());
    EXPECT_EQ(6000000u, ts.getAgeInUsec());
    fake.advance(microseconds(999999));
    EXPECT_EQ(6u, ts.getAgeInSec());
    Hal::Time::sleepFor(seconds(30));  // returns at once, clock moves
    EXPECT_EQ(36u, ts.getAgeInSec());
    // The fake source records the requested sleep, and the whole test must finish in well under 2
    // s of real time.
    EXPECT_EQ(seconds(30), fake.fake().slept());
    EXPECT_LT(steady_clock::now() - realStart, seconds(2));
}

TEST(TimeSource, WallClockForCCodeFollowsTheSource) {
    // The real clock: some time after 2020, in microseconds.
    EXPECT_GT(hal_time_epoch_usec(), int64_t(1577836800) * 1000000);
    // The fake clock starts at 10^9 seconds past the epoch. The C functions read it and sleep on
    // it in microseconds, so a 250 µs sleep moves the wall clock by exactly 250.
    Hal::Time::ScopedFakeSource fake(seconds(1000000000));
    EXPECT_EQ(int64_t(1000000000) * 1000000, hal_time_epoch_usec());
    hal_time_sleep_usec(250);
    EXPECT_EQ(int64_t(1000000000) * 1000000 + 250, hal_time_epoch_usec());
    EXPECT_EQ(Hal::Time::now(), Hal::Time::sinceEpoch());
}

TEST(TimeSource, WaiterSeesFakeTimeFromAnotherThread) {
    Hal::Time::ScopedFakeSource fake;
    std::mutex m;
    std::condition_variable cv;
    Hal::Time::Duration deadline = Hal::Time::now() + seconds(5);
    // The loop guards against wakeups before the deadline. join can only return if advancing the
    // fake clock past the deadline wakes a thread blocked in waitUntil.
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lk(m);
        while (Hal::Time::now() < deadline) {
            Hal::Time::source().waitUntil(cv, lk, deadline);
        }
    });
    fake.advance(seconds(5));
    waiter.join();
    EXPECT_GE(Hal::Time::now(), deadline);
}

TEST(TimeSource, RealClockIsMonotonic) {
    // A null source selects the real clock.
    Hal::Time::setSource(nullptr);
    auto a = Hal::Time::now();
    auto b = Hal::Time::now();
    EXPECT_LE(a, b);
}

TEST(CommandRunner, ShellRunsAndReportsStatusAndOutput) {
    HalTest::TempDir dir;
    norvcpp::SysExeCmd cmd;
    std::string marker = dir.file("ran");
    // systemCmd returns the command's exit status, and forkCmd also captures its standard output.
    EXPECT_EQ(0, cmd.systemCmd("touch " + Hal::Cmd::shellQuote(marker)));
    EXPECT_TRUE(std::ifstream(marker).good());
    EXPECT_EQ(3, cmd.systemCmd("exit 3"));
    std::string out;
    EXPECT_EQ(0, cmd.forkCmd("printf 'a\\nb'", out));
    EXPECT_EQ("a\nb", out);
}

TEST(CommandRunner, RecorderSeesCommandsInsteadOfShell) {
    HalTest::TempDir dir;
    Hal::Cmd::ScopedRecordingRunner rec;
    // With the recorder installed, nothing runs: both calls get its status 7 and forkCmd gets its
    // canned text. The marker file is never created, and the commands are kept in call order.
    rec.rec().setResult(7, "canned");
    norvcpp::SysExeCmd cmd;
    std::string marker = dir.file("never");
    EXPECT_EQ(7, cmd.systemCmd("touch " + marker));
    std::string out;
    EXPECT_EQ(7, cmd.forkCmd("/bin/sync", out));
    EXPECT_EQ("canned", out);
    EXPECT_FALSE(std::ifstream(marker).good());
    ASSERT_EQ(2u, rec.rec().commands().size());
    EXPECT_EQ("/bin/sync", rec.rec().commands()[1]);
}

TEST(CommandRunner, QuotedArgumentStaysOneWord) {
    struct {
        char const* in;
        char const* quoted;
    } const cases[] = {
        {"plain", "'plain'"},         {"", "''"}, {"a b;rm -rf /", "'a b;rm -rf /'"}, {"it's", "'it'\\''s'"},
        {"$(id)`id`", "'$(id)`id`'"},
    };
    // Each argument is wrapped in single quotes, with an embedded quote written as '\''. Printing
    // it back through a real shell must give the input unchanged, including the empty string and
    // shell metacharacters.
    for (auto const& c : cases) {
        EXPECT_EQ(c.quoted, Hal::Cmd::shellQuote(c.in));
        std::string out;
        Hal::Cmd::ShellRunner sh;
        EXPECT_EQ(0, sh.fork("printf %s " + Hal::Cmd::shellQuote(c.in), out));
        EXPECT_EQ(c.in, out);
    }
}

}  // namespace

namespace {

// Command lines are written for bash: "&>" must redirect, not background.
TEST(CommandRunner, BashRedirectionFormRunsInTheForeground) {
    HalTest::TempDir dir;
    std::string marker = dir.file("done");
    Hal::Cmd::ShellRunner sh;
    // Under a POSIX sh this line would run touch in the background, so the file check could come
    // before the file exists.
    EXPECT_EQ(0, sh.system("sleep 0.2; touch " + Hal::Cmd::shellQuote(marker) + " &> /dev/null"));
    EXPECT_TRUE(std::ifstream(marker).good());
}

}  // namespace
