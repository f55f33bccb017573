// The exported utilities and the process mutex.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "LogCapture.h"
#include "TestFiles.h"
#include "base/CommandRunner.h"
#include "client/HalMutex.h"
#include "client/hal.h"

namespace {

TEST(HalUtil, CleanNameKeepsPrintableCharactersWithinBothLengths) {
    struct Case {
        const char* source;
        unsigned int sourceLength;
        int size;
        const char* out;
        int result;
    } const cases[] = {
        {"ab\tc", 20, 64, "abc", 0}, {"\x01\x02\x7f\x80", 20, 64, "", -1},
        {"abcdef", 2, 64, "ab", 0},  {"abcdefghijklmnopqrstuvwxyz0123", 30, 8, "abcdefg", 0},
        {"a\0bc", 20, 64, "a", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.source);
        char out[64];
        // The '#' filler makes EXPECT_STREQ fail if the terminator is not written.
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(c.result, hal_clean_name(c.source, out, c.sourceLength, c.size));
        EXPECT_STREQ(c.out, out);
    }
    char out[4];
    // A zero length on either side, or a null pointer, returns -1.
    EXPECT_EQ(-1, hal_clean_name("abc", out, 0, 4));
    EXPECT_EQ(-1, hal_clean_name(nullptr, out, 3, 4));
    EXPECT_EQ(-1, hal_clean_name("abc", nullptr, 3, 4));
    EXPECT_EQ(-1, hal_clean_name("abc", out, 3, 0));
}

TEST(HalUtil, BoundedCopiesAndNames) {
    char buf[8];
    std::memset(buf, '#', sizeof(buf));
    // Copies n - 1 = 3 characters and terminates them. buf[4] staying '#' shows nothing past n
    // bytes is written.
    EXPECT_EQ(buf, hal_safe_strncpy(buf, "abcdef", 4));
    EXPECT_STREQ("abc", buf);
    EXPECT_EQ('#', buf[4]);

    char name[32];
    struct Case {
        int slot;
        const char* out;
    } const cases[] = {{0, "Host_GRusk"}, {2, "Host_GRusk2"}, {-1, "Host_GRusk-1"}};
    for (auto const& c : cases) {
        EXPECT_EQ(0, halFmtChassisTerminalName(c.slot, "Host_GRusk", name, sizeof(name)));
        EXPECT_STREQ(c.out, name);
    }
    // With size 5 the name is cut to four characters, losing the slot suffix.
    EXPECT_EQ(0, halFmtChassisTerminalName(12, "Host_GRusk", name, 5));
    EXPECT_STREQ("Host", name);
}

TEST(HalUtil, InterfaceSlotPrefix) {
    struct Case {
        const char* name;
        unsigned int slot;
        int result;
    } const cases[] = {
        {"3/eth1", 3, 0}, {"9/eth1", 0, 15}, {"0/eth1", 0, 15}, {"eth1", 0, 0}, {"", 0, 0}, {"8/x", 8, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int slot = 77;
        EXPECT_EQ(c.result, halGetInterfaceChassisSlot(c.name, &slot));
        EXPECT_EQ(c.slot, slot);
    }
    unsigned int slot = 77;
    EXPECT_EQ(HAL_ERR_SLOT_PREFIX, halGetInterfaceChassisSlot(nullptr, &slot));
    EXPECT_EQ(0u, slot);
}

TEST(HalUtil, ProcessCheckLooksForTheIdInTheCommandOutput) {
    // The scoped runner records each command and hands back the result set on it, so no real ps is
    // run.
    Hal::Cmd::ScopedRecordingRunner runner;
    runner.rec().setResult(0, "    PID TTY          TIME CMD\n   1234 ?        00:00:01 sshd\n");
    EXPECT_EQ(1, is_process_running(1234));
    // Any line with the digits counts, a time column included.
    EXPECT_EQ(1, is_process_running(1));
    EXPECT_EQ(0, is_process_running(4321));
    // One command is recorded for each check, with the id put after "ps -p".
    ASSERT_EQ(3u, runner.rec().commands().size());
    EXPECT_EQ("ps -p 1234", runner.rec().commands()[0]);
    // A failing command counts as not running, whatever its output holds.
    runner.rec().setResult(-1, "");
    EXPECT_EQ(0, is_process_running(1234));
}

TEST(HalUtil, TarballVersionIsTheFirstWordOfTheFirstLine) {
    HalTest::TempDir dir;
    dir.write("good", "d41d8cd98f00b204e9800998ecf8427e  image.tgz\nrest\n");
    dir.write("blank", "   \n");
    dir.write("empty", "");
    char out[64];
    EXPECT_EQ(0, hal_read_tarball_version(dir.file("good").c_str(), out));
    EXPECT_STREQ("d41d8cd98f00b204e9800998ecf8427e", out);
    // The capture begins after the good read, so only the failures' messages are collected.
    HalTest::LogCapture log("talvo_libhal");
    EXPECT_EQ(-1, hal_read_tarball_version(dir.file("blank").c_str(), out));
    EXPECT_EQ(-1, hal_read_tarball_version(dir.file("empty").c_str(), out));
    EXPECT_EQ(-1, hal_read_tarball_version(dir.file("missing").c_str(), out));
    EXPECT_NE(std::string::npos, log.text().find("hal_read_tarball_version: unable to read tarball md5 sum"));
}

TEST(HalUtil, AllocationIsZeroFilled) {
    unsigned char* p = static_cast<unsigned char*>(hal_alloc(64));
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(0, p[i]);
    }
    hal_free(p);
    // Freeing null is accepted. hal_random is only called, and its value is not checked.
    hal_free(nullptr);
    hal_random();
}

TEST(HalUtil, ProcessMutexExcludesOtherThreads) {
    std::atomic<bool> entered{false};
    halMtx.lock();
    std::thread other([&] {
        halMtx.lock();
        entered = true;
        halMtx.unlock();
    });
    // The 20 ms pause gives the other thread time to block on the lock; entered still false shows
    // it is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    // Releasing the lock lets the thread in, and the join makes its write visible before the final
    // check.
    halMtx.unlock();
    other.join();
    EXPECT_TRUE(entered);
}

}  // namespace
