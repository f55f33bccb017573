/*
 * Tests sys_exe_cmd and Hal::Fwm::commandWord. sys_exe_cmd runs a command through the Hal::Cmd
 * runner, logs its output at the level it is given and returns the exit code. commandWord makes a
 * value into one shell word. The fixture's recorder plays the runner, except where the runner is
 * set to null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FwmFixture.h"
#include "base/CommandRunner.h"
#include "fwm/fwm_internal.h"

namespace {

using HalTest::FwmFixture;

using FwmShellTest = FwmFixture;

TEST_F(FwmShellTest, OutputLoggedInPiecesWithoutSpinnerLines) {
    // The line led by a backspace is dropped, which leaves two lines at level 4 and nothing at any
    // other level.
    cmd.rec().setResult(3, "a\n\bspin\nb\n");
    EXPECT_EQ(sys_exe_cmd("/bin/bios_update /usr/firmware/b.rom ", 4), 3);
    EXPECT_EQ(cmd.rec().commands(), std::vector<std::string>{"/bin/bios_update /usr/firmware/b.rom "});
    EXPECT_EQ(log.at(4), (std::vector<std::string>{"a\n", "b\n"}));
    EXPECT_EQ(log.all().size(), 2u);
}

TEST_F(FwmShellTest, LongLinesArriveIn127CharacterPieces) {
    std::string const line(300, 'x');
    cmd.rec().setResult(0, line + "\n" + "tail without end");
    EXPECT_EQ(sys_exe_cmd("lpc21isp", 5), 0);
    // The 300 characters arrive as 127 + 127 + 46, with the newline on the last piece; text
    // without a final newline is still logged as it is.
    EXPECT_EQ(log.at(5), (std::vector<std::string>{std::string(127, 'x'), std::string(127, 'x'),
                                                   std::string(46, 'x') + "\n", "tail without end"}));
}

TEST_F(FwmShellTest, ShellThatCannotStart) {
    cmd.rec().setResult(-1);
    EXPECT_EQ(sys_exe_cmd("/bin/cpld_update a b", 5), -1);
    auto debug = log.at(6);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].rfind("popen() failed: ", 0), 0u);

    log.clear();
    // A null command also fails to start, and the message ends with the text of the error it
    // caused.
    EXPECT_EQ(sys_exe_cmd(nullptr, 5), -1);
    EXPECT_EQ(log.at(6), std::vector<std::string>{"popen() failed: Invalid argument"});
}

TEST_F(FwmShellTest, RealShellGivesItsOutputAndExitCode) {
    // A null runner sends the command to the real shell; the recorder is put back before the
    // checks run.
    Hal::Cmd::setRunner(nullptr);
    int const rc = sys_exe_cmd("printf 'one\\n\\b|\\ntwo\\n'; exit 7", 5);
    Hal::Cmd::setRunner(&cmd.rec());
    EXPECT_EQ(rc, 7);
    EXPECT_EQ(log.at(5), (std::vector<std::string>{"one\n", "two\n"}));
}

TEST(FwmCommandWord, PlainNamesStayAsTheyAreOthersBecomeOneWord) {
    struct Case {
        char const* value;
        char const* word;
    };
    const Case cases[] = {
        {"/usr/firmware/zembal-bios-102010.rom", "/usr/firmware/zembal-bios-102010.rom"},
        {"arm-fpga-loader_v1.02+b.hex", "arm-fpga-loader_v1.02+b.hex"},
        {"", ""},
        {"a b", "'a b'"},
        {"zembal-bios-$(touch x)-102010.rom", "'zembal-bios-$(touch x)-102010.rom'"},
        {"x;reboot", "'x;reboot'"},
        {"it's", "'it'\\''s'"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(Hal::Fwm::commandWord(c.value), c.word) << c.value;
    }
}

}  // namespace
