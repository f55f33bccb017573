/*
 * Checks the U-Boot environment device, which reads its quiet and baudrate entries from a
 * bootflash node and changes them by running /bin/ubootenv through the recording runner. The
 * fixture writes a sparse flash file with blocks at chosen offsets before each device is built,
 * and every query reads the flash again. Tests cover where the block sits for each flash size, how
 * entries and tool output are parsed, and when the tool runs. They also cover flashes that cannot
 * be opened or sought.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/CommandRunner.h"
#include "base/ScopedFd.h"
#include "dev/card/MkSccpUbootDev.h"

using Hal::BAUD;
using Hal::SccpUbootDev;
typedef Hal::MkSccpUbootDev<Hal::UbootPath> UbootDev;

namespace {

char const kFlash[] = "/dev/bootflash";
long long const kMiB = 1048576;
// Offset used for 4, 8 and 17 MiB flashes and for an unknown size; kLargeAt is used for 16 MiB and
// for one byte less.
off_t const kSmallAt = 0x3C0000;
off_t const kLargeAt = 0xFC0000;

// An environment block: the 4-byte checksum and the flag byte, then the
// entries, each ending in a NUL.
std::string env(std::string const& entries) {
    return std::string(5, '\x5A') + entries;
}

class SccpUbootTest : public ::testing::Test {
protected:
    // A sparse flash of `size` bytes holding each block at its offset; a size
    // of 0 ends the flash right after the last block.
    void flash(std::vector<std::pair<off_t, std::string>> const& blocks, long long size) {
        std::string path = root.file(kFlash);
        std::filesystem::create_directories(root.file("/dev"));
        // O_TRUNC drops any earlier case's flash, so only these blocks remain.
        Hal::ScopedFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
        ASSERT_TRUE(fd.valid());
        // ftruncate grows the file without writing, so the unwritten bytes read as zeros.
        if (size != 0) {
            ASSERT_EQ(0, ftruncate(fd.get(), size));
        }
        for (auto const& b : blocks) {
            ASSERT_EQ(static_cast<ssize_t>(b.second.size()), pwrite(fd.get(), b.second.data(), b.second.size(), b.first));
        }
    }
    void flash(std::string const& block, long long size = 0) { flash({{kSmallAt, block}}, size); }
    // Cuts `bytes` off the end of the flash.
    void shorten(off_t bytes) {
        std::string path = root.file(kFlash);
        ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(path)) - bytes));
    }

    HalTest::FixtureRoot root;
    Hal::Cmd::ScopedRecordingRunner cmd;
};

TEST_F(SccpUbootTest, FlashSizePlacesTheEnvironment) {
    struct Case {
        long long size;
        off_t at;
    };
    Case const cases[] = {
        {4 * kMiB, kSmallAt}, {8 * kMiB, kSmallAt}, {16 * kMiB, kLargeAt}, {16 * kMiB - 1, kLargeAt}, {17 * kMiB, kSmallAt},
    };
    std::string const yes = env(std::string("quiet=yes") + '\0');
    std::string const no = env(std::string("quiet=no") + '\0');
    for (Case const& c : cases) {
        // Where the other size would look, the entry says otherwise.
        off_t other = c.at == kLargeAt ? kSmallAt : kLargeAt;
        if (other < c.size) {
            flash({{c.at, yes}, {other, no}}, c.size);
        } else {
            flash({{c.at, yes}}, c.size);
        }
        UbootDev dev;
        EXPECT_TRUE(dev.isQuietSet()) << c.size;
    }
    // An unknown size of -1 falls back to the small offset.
    EXPECT_EQ(kSmallAt, SccpUbootDev::envOffset(-1));
}

// What the two queries make of one environment; -1 where they throw.
TEST_F(SccpUbootTest, QueriesReadTheFirstOccurrenceWithinTheBytesRead) {
    struct Case {
        std::string block;
        bool endsFlash;  // the flash ends right after the block
        int quiet;
        int baud;
    };
    using std::string;
    // Per the cases, the first quiet= entry decides, and yes in either case or as a prefix counts
    // as set. Rates map 9600 to 1, 19200 to 2, 57600 to 4 and 115200 to 5, and leading spaces and
    // zeros are accepted. 38400, an empty or overflowing number and an absent key throw.
    Case const cases[] = {
        {env(string("quiet=no\0quiet=yes\0baudrate=19200\0", 33)), false, 0, 2},
        {env(string("quiet=YES\0baudrate=38400\0", 25)), false, 1, -1},
        {env(string("quiet=yesterday\0baudrate= 115200\0", 33)), false, 1, 5},
        {env(string("baudrate=57600\0quiet=no\0", 24)), false, 0, 4},
        // A key inside another entry counts; the number stops at a non-digit.
        {env(string("xquiet=yes\0xbaudrate=9600x\0", 27)), false, 1, 1},
        {env(string("bootdelay=3\0", 12)), false, -1, -1},
        {env(string("baudrate=\0baudrate=9600\0", 24)), false, -1, -1},
        {env("baudrate=99999999999999999999999999"), false, -1, -1},
        {env("baudrate=00000000000000000000009600"), false, -1, 1},
        // A key that starts inside the header does not count.
        {string("quiet=yes\0", 10), false, -1, -1},
        {string("baudrate=9600\0", 14), false, -1, -1},
        // The flash ends inside an entry.
        {env("quiet=ye"), true, 0, -1},
        {env("baudrate=96"), true, -1, -1},
        {env(string("quiet=yes\0baudrate=9600", 23)), true, 1, 1},
        {env("quiet"), true, -1, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.block));
        // A case that ends the flash gets size 0, so the file stops right after its block; the
        // others sit in a 4 MiB flash.
        flash(c.block, c.endsFlash ? 0 : 4 * kMiB);
        UbootDev dev;
        if (c.quiet < 0) {
            EXPECT_THROW(dev.isQuietSet(), Hal::SccpUbootFlashBadEntryErr);
        } else {
            EXPECT_EQ(c.quiet == 1, dev.isQuietSet());
        }
        if (c.baud < 0) {
            EXPECT_THROW(dev.getBaud(), Hal::SccpUbootFlashBadRateErr);
        } else {
            EXPECT_EQ(static_cast<BAUD>(c.baud), dev.getBaud());
        }
    }
}

TEST_F(SccpUbootTest, ShorterReadIgnoresWhatTheLastReadLeftInTheBuffer) {
    flash(env("quiet=yes"));
    UbootDev quiet;
    EXPECT_TRUE(quiet.isQuietSet());
    // The same device reads the flash again. After the cut the entry is quiet=ye, and the s left
    // from the earlier read must not count.
    shorten(1);
    EXPECT_FALSE(quiet.isQuietSet());

    flash(env("baudrate=115200"));
    UbootDev baud;
    EXPECT_EQ(Hal::BAUD_115200, baud.getBaud());
    // 115200 cut by one byte becomes 11520, which is not a valid rate.
    shorten(1);
    EXPECT_THROW(baud.getBaud(), Hal::SccpUbootFlashBadRateErr);
}

TEST_F(SccpUbootTest, ChangesRunTheToolOnlyWhenNeeded) {
    struct Case {
        std::string entries;
        int status;  // the tool's
        void (*change)(SccpUbootDev&);
        std::vector<std::string> commands;
        char const* error;  // what(), or nullptr
    };
    using std::string;
    // setQuiet and setBaud both report a failing tool with this text.
    char const kIo[] = "SccpUboot: failed to write setBaud command ";
    // Per the cases, setQuiet runs the tool only when the flash entry differs, and throws before
    // running it if there is no entry. setBaud runs the tool for each accepted rate without
    // reading the flash, and refuses other rates before running anything. A nonzero tool status
    // still records the command.
    Case const cases[] = {
        {string("quiet=yes\0", 10), 0, [](SccpUbootDev& d) { d.setQuiet(true); }, {}, nullptr},
        {string("quiet=yes\0", 10), 0, [](SccpUbootDev& d) { d.setQuiet(false); }, {"/bin/ubootenv quiet=no"}, nullptr},
        {string("quiet=no\0", 9), 0, [](SccpUbootDev& d) { d.setQuiet(true); }, {"/bin/ubootenv quiet=yes"}, nullptr},
        {string("quiet=no\0", 9), 1, [](SccpUbootDev& d) { d.setQuiet(true); }, {"/bin/ubootenv quiet=yes"}, kIo},
        {"bootdelay=3", 0, [](SccpUbootDev& d) { d.setQuiet(true); }, {},
         "SccpUboot: no valid quiet entry in bootflash "},
        // The rate is set without looking at the flash.
        {"baudrate=19200", 0, [](SccpUbootDev& d) { d.setBaud(Hal::BAUD_19200); }, {"/bin/ubootenv baudrate=19200"},
         nullptr},
        {"", 0, [](SccpUbootDev& d) { d.setBaud(Hal::BAUD_115200); }, {"/bin/ubootenv baudrate=115200"}, nullptr},
        {"", 2, [](SccpUbootDev& d) { d.setBaud(Hal::BAUD_9600); }, {"/bin/ubootenv baudrate=9600"}, kIo},
        {"", 0, [](SccpUbootDev& d) { d.setBaud(Hal::BAUD_38400); }, {}, "SccpUboot: invalid baudrate "},
        {"", 0, [](SccpUbootDev& d) { d.setBaud(Hal::BAUD_NONE); }, {}, "SccpUboot: invalid baudrate "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.entries));
        flash(env(c.entries), 4 * kMiB);
        // The recorder is cleared and given this case's exit status before the device is built.
        cmd.rec().clear();
        cmd.rec().setResult(c.status);
        UbootDev dev;
        std::string what;
        try {
            c.change(dev);
        } catch (Hal::DevErr const& e) {
            what = e.what();
        }
        EXPECT_EQ(c.error != nullptr ? c.error : "", what);
        EXPECT_EQ(c.commands, cmd.rec().commands());
    }
}

TEST_F(SccpUbootTest, QuietGetReadsTheToolsFirstLine) {
    struct Case {
        int status;
        std::string output;
        int quiet;  // -1: the tool could not be started
    };
    // The tool's first output line decides, ignoring case and matching by prefix; an empty first
    // line or a split word reads as not set. Statuses -1, 126 and 127 throw EnvOpenErr. 126 and
    // 127 are the shell's codes for a command that cannot run or is not found.
    Case const cases[] = {
        {0, "QUIET=yes\n", 1},
        {0, "quiet=yesterday", 1},
        {0, "quiet=no\n", 0},
        {0, "", 0},
        {0, "\nquiet=yes\n", 0},
        {0, "quiet=ye\ns\n", 0},
        {-1, "", -1},
        {127, "", -1},
        {126, "", -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.output) + " status " + std::to_string(c.status));
        flash(env("quiet=no"));
        cmd.rec().clear();
        cmd.rec().setResult(c.status, c.output);
        UbootDev dev;
        if (c.quiet < 0) {
            try {
                dev.quietGet();
                ADD_FAILURE() << "no failure";
            } catch (Hal::SccpUbootEnvOpenErr const& e) {
                EXPECT_STREQ("SccpUboot: failed to open ubootenv ", e.what());
            }
        } else {
            EXPECT_EQ(c.quiet == 1, dev.quietGet());
        }
        // Each query runs the tool once with the quiet argument, whatever it returns.
        EXPECT_EQ(std::vector<std::string>{"/bin/ubootenv quiet"}, cmd.rec().commands());
    }
}

TEST_F(SccpUbootTest, FlashThatCannotBeOpenedOrSought) {
    // No flash file exists yet, so construction itself throws.
    EXPECT_THROW(UbootDev(), Hal::SccpUbootFlashOpenErr);

    // A pipe opens like a flash but cannot be sought.
    int p[2];
    ASSERT_EQ(0, pipe(p));
    // Both ends stay open, so the descriptor behind the symlink still names a live pipe when the
    // device opens it.
    Hal::ScopedFd rd(p[0]), wr(p[1]);
    std::filesystem::create_directories(root.file("/dev"));
    // The link resolves to the pipe's read end, so the open succeeds and only seeking fails.
    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(p[0]), root.file(kFlash));
    UbootDev dev;
    EXPECT_THROW(dev.isQuietSet(), Hal::SccpUbootFlashSeekErr);
    EXPECT_THROW(dev.getBaud(), Hal::SccpUbootFlashSeekErr);
    EXPECT_THROW(dev.setQuiet(true), Hal::SccpUbootFlashSeekErr);
    // setQuiet fails while reading the flash, so the tool never runs.
    EXPECT_TRUE(cmd.rec().commands().empty());
}

}  // namespace
