/*
 * Tests GrubDev over a recording command runner. setQuietBoot runs /usr/bin/quarl with "enable" or
 * "disable", and isQuietBoot runs it bare and reads its output. A failing or unstartable tool, and
 * output with neither word, become exceptions that carry the fixed text kIoError. The runner
 * records each command line and replays the status and output set by setResult.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CommandRunner.h"
#include "dev/firmware/GrubDev.h"

namespace {

// Both exception types must carry this exact text, including the two trailing spaces.
char const kIoError[] = "GrubDev: I/O Error  ";

class GrubDevTest : public ::testing::Test {
protected:
    Hal::Cmd::ScopedRecordingRunner cmd;
    Hal::GrubDev dev;
};

TEST_F(GrubDevTest, SetRunsTheToolWithOneWord) {
    dev.setQuietBoot(true);
    dev.setQuietBoot(false);
    EXPECT_EQ((std::vector<std::string>{"/usr/bin/quarl enable", "/usr/bin/quarl disable"}),
              cmd.rec().commands());
}

TEST_F(GrubDevTest, SetReportsAToolThatFailsOrCannotStart) {
    // A nonzero exit (1) and a tool that cannot start (-1) must both throw.
    for (int status : {1, -1}) {
        cmd.rec().setResult(status);
        try {
            dev.setQuietBoot(true);
            ADD_FAILURE() << "no error for status " << status;
        } catch (Hal::DevIOErr const& e) {
            EXPECT_STREQ(kIoError, e.what());
        }
    }
}

TEST_F(GrubDevTest, QueryReadsTheToolsAnswer) {
    struct Case {
        char const* output;
        bool on;
    };
    // "enable" anywhere gives true, even after "disable", as in "disable then enable". "disable"
    // alone gives false, and an added "d" changes nothing.
    Case const cases[] = {
        {"quiet boot enable\n", true}, {"disable", false}, {"quiet boot disabled", false}, {"enabled", true},
        {"disable then enable", true},
    };
    for (Case const& c : cases) {
        cmd.rec().setResult(0, c.output);
        EXPECT_EQ(c.on, dev.isQuietBoot()) << c.output;
    }
    EXPECT_EQ(std::vector<std::string>(5, "/usr/bin/quarl"), cmd.rec().commands());
}

TEST_F(GrubDevTest, QueryWithoutEitherWordThrows) {
    // Empty output, neither word, or the word in capitals all throw, so the match is
    // case-sensitive.
    for (char const* output : {"", "quiet boot on", "ENABLE"}) {
        cmd.rec().setResult(0, output);
        try {
            dev.isQuietBoot();
            ADD_FAILURE() << "no error for '" << output << "'";
        } catch (Hal::GrubDevIoErr const& e) {
            EXPECT_STREQ(kIoError, e.what());
        }
    }
}

}  // namespace
