/*
 * Tests a pseudo-terminal device that puts a symlink to its /dev/pts slave at a named path. Bytes
 * pass raw in both directions with no echo. A read with nothing pending waits out its timeout on
 * the fake clock. The link replaces whatever was at the path and is removed on shutdown only while
 * it is still its own. A link in a missing directory throws and leaves no descriptor open. The far
 * end is opened through root.file of the link path.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "OpenFds.h"
#include "TestFiles.h"
#include "base/TimeSource.h"
#include "dev/port/PseudoTerm.h"

namespace {

using Hal::PseudoTerm;
using Bytes = std::vector<unsigned char>;

class PseudoTermTest : public ::testing::Test {
protected:
    HalTest::FixtureRoot root;
    Hal::Time::ScopedFakeSource clock;

    // The link is made under the fixture root's /dev, so that directory must exist before any
    // PseudoTerm is built; a failed mkdir stops the test.
    void SetUp() override { ASSERT_EQ(0, mkdir(root.file("/dev").c_str(), 0755)); }
    std::string link() { return root.file(Hal::LCD_TERM_DEV); }
};

TEST_F(PseudoTermTest, RawBytesPassBothWaysWithoutEcho) {
    PseudoTerm pts(Hal::LCD_TERM_DEV);
    // O_NOCTTY keeps the test process from taking the terminal as its controlling tty.
    int far = open(link().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(far, 0);
    // CR, LF and 0x03 are bytes a canonical line discipline would translate or act on; getting all
    // four back unchanged shows the line is raw.
    unsigned char const in[] = {'\r', '\n', 0x03, 0xFF};
    ASSERT_EQ(4, ::write(far, in, sizeof in));
    Bytes got;
    EXPECT_EQ(4, pts.read(got, 16, 1, 0));
    EXPECT_EQ(Bytes(in, in + 4), got);

    unsigned char const out[] = {'\n', 'x', 0x7F};
    EXPECT_EQ(3, pts.write(out, sizeof out));
    unsigned char buf[8] = {0};
    EXPECT_EQ(3, ::read(far, buf, sizeof buf));
    EXPECT_EQ(Bytes(out, out + 3), Bytes(buf, buf + 3));
    // Nothing came back: no echo of what the far side was sent.
    Bytes untouched{9, 9};
    // A zero count leaves the caller's buffer as it was, so the pre-filled {9, 9} shows any write
    // into it.
    EXPECT_EQ(0, pts.read(untouched, 16, 0, 1000));
    EXPECT_EQ(Bytes({9, 9}), untouched);
    EXPECT_EQ(0, pts.write(out, 0));
    close(far);
}

TEST_F(PseudoTermTest, WaitWithNothingWrittenTimesOutOnTheClock) {
    PseudoTerm pts(Hal::LCD_TERM_DEV);
    Bytes buf{1, 2, 3};
    // slept() is compared before and after, so only the sleep charged by this read is measured.
    auto slept = clock.fake().slept();
    EXPECT_EQ(0, pts.read(buf, 8, 0, 500000));
    EXPECT_EQ(Bytes({1, 2, 3}), buf);
    EXPECT_EQ(std::chrono::microseconds(500000), clock.fake().slept() - slept);
}

TEST_F(PseudoTermTest, ReplacesWhatIsAtTheLinkAndRemovesItOnShutdown) {
    // A regular file already at the link path must be replaced by a symlink into /dev/pts.
    root.write(Hal::LCD_TERM_DEV, "stale");
    PseudoTerm pts(Hal::LCD_TERM_DEV);
    struct stat st {};
    ASSERT_EQ(0, lstat(link().c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    char target[64] = {0};
    ASSERT_GT(readlink(link().c_str(), target, sizeof target - 1), 0);
    // rfind at position 0 is a prefix check on the link target.
    EXPECT_EQ(0, std::string(target).rfind("/dev/pts/", 0)) << target;

    pts.shutdown();
    EXPECT_NE(0, lstat(link().c_str(), &st));
    // A second shutdown must not remove a link that is no longer its own.
    root.write(Hal::LCD_TERM_DEV, "other");
    pts.shutdown();
    EXPECT_EQ("other", HalTest::readFile(link()));
}

TEST_F(PseudoTermTest, LinkInAMissingDirectoryFailsWithNothingOpen) {
    // Counting descriptors first shows that a constructor which throws midway closes whatever it
    // opened.
    int before = openFds();
    try {
        PseudoTerm pts("/missing/lcd");
        FAIL();
    } catch (Hal::DevIOErr const& e) {
        // The message must start with this text and end in nothing but digits after "at
        // PseudoTerm:".
        std::string const head =
            "Psuedo Terminal: File I/O Error  [No such file or directory] at PseudoTerm:";
        std::string const what = e.what();
        ASSERT_EQ(0u, what.rfind(head, 0)) << what;
        std::string const line = what.substr(head.size());
        EXPECT_FALSE(line.empty());
        EXPECT_EQ(std::string::npos, line.find_first_not_of("0123456789")) << what;
    }
    EXPECT_EQ(before, openFds());
}

}  // namespace
