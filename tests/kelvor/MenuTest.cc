// -I: the interactive menu on a real terminal.

#include <gtest/gtest.h>
#include <syslog.h>
#include <termios.h>

#include <string>
#include <vector>

#include "GoldenFile.h"
#include "KelvorKit.h"
#include "base/CommandRunner.h"
#include "base/SysLog.h"
#include "tools/kelvor/Menu.h"

namespace {

class KelvorMenuTest : public HalTest::KelvorTest {
protected:
    void SetUp() override { canBlade(4); }
    // Waits for the `n`th main-menu prompt.
    static bool menuPrompt(HalTest::PtyRun& run, int n) {
        // Output builds up over the run, so every "Enter Command: " seen so far is counted. The
        // nth prompt means the menu has been drawn n times. The search goes on from one past each
        // match, and it gives up after 20 seconds.
        return HalTest::eventually(
            [&] {
                std::string out = run.output();
                int seen = 0;
                for (std::size_t at = out.find("Enter Command: "); at != std::string::npos;
                     at = out.find("Enter Command: ", at + 1)) {
                    ++seen;
                }
                return seen >= n;
            },
            std::chrono::seconds(20));
    }
};

// Power a blade on from the menu, a key that selects nothing, then Ctrl-C:
// "stty sane" gives the terminal back in canonical mode with echo, and the
// run ends with status 1.
TEST_F(KelvorMenuTest, PowerOnThenCtrlC) {
    chassis().blade(3);
    std::unique_ptr<HalTest::PtyRun> run = onPty({"-I"});
    ASSERT_TRUE(menuPrompt(*run, 1)) << run->output();
    // p, blade 3, option 1: power on. The "5" that follows selects nothing and only redraws the
    // menu.
    run->type("p");
    ASSERT_TRUE(run->waitFor("[1-8] "));
    run->type("3");
    ASSERT_TRUE(run->waitFor("Select power option: "));
    run->type("1");
    ASSERT_TRUE(menuPrompt(*run, 2)) << run->output();
    run->type("5");
    ASSERT_TRUE(menuPrompt(*run, 3)) << run->output();
    // The byte sent by Ctrl-C.
    run->type("\x03");
    HalTest::ProgramResult r = run->finish();
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "menu_power_on.txt"), r.transcript()));
    termios tio;
    // The terminal settings after the run must be canonical with echo again.
    ASSERT_TRUE(run->settings(tio));
    EXPECT_NE(0u, tio.c_lflag & ICANON);
    EXPECT_NE(0u, tio.c_lflag & ECHO);
    // Exactly one power command reached blade 3, carrying the bytes 1, 2.
    ASSERT_EQ(1u, chassis().blade(3).spr.powerLog().size());
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), chassis().blade(3).spr.powerLog()[0].data);
}

// Lower-case keys select; a blade out of range, a power option out of the
// sub-menu and a failed reset go back to the menu; Ctrl-C in the
// sub-menu ends the run at once.
TEST_F(KelvorMenuTest, KeysThatSelectNothingAndFailures) {
    // With blade 2 muted, the reset fails with the CAN status printed below.
    chassis().blade(2).spr.setMute(true);
    std::unique_ptr<HalTest::PtyRun> run = onPty({"-I"});
    ASSERT_TRUE(menuPrompt(*run, 1));
    run->type("r");
    ASSERT_TRUE(run->waitFor("Choose a blade to reset [1-8] "));
    // 9 is outside 1 to 8: "?" is printed and the main menu is drawn again.
    run->type("9");
    ASSERT_TRUE(menuPrompt(*run, 2));
    EXPECT_NE(std::string::npos, run->output().find("[1-8] 9\r\n\r\n? \r\n[kelvor] Command Menu:"));
    run->type("r");
    ASSERT_TRUE(run->waitFor("Choose a blade to reset [1-8] 9"));
    run->type("2");
    ASSERT_TRUE(menuPrompt(*run, 3));
    EXPECT_NE(std::string::npos,
              run->output().find(
                  "[1-8] 2\r\n\r\n\r\n              Resetting blade 2... \r\n[kelvor] Command Menu:"));
    run->type("p");
    ASSERT_TRUE(run->waitFor("[on/off]  [1-8] "));
    run->type("4");
    ASSERT_TRUE(run->waitFor("Select power option: "));
    // Ctrl-C in the power sub-menu ends the run. The output ends with the 17-byte "\r\r\n
    // exiting...\r\r\n", and blade 4 gets no power command.
    run->type("\x03");
    HalTest::ProgramResult r = run->finish();
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(r.out.size() - 17, r.out.rfind("\r\r\n exiting...\r\r\n"));
    EXPECT_EQ("failed: CAN status:5\n", r.err);
    EXPECT_TRUE(chassis().blade(4).spr.powerLog().empty());
}

TEST_F(KelvorMenuTest, BladePrompt) {
    // Four slots make the range [1-4]. 5 and 9 are out of it, and 0 is never valid.
    chassis().setSlots(4);
    struct Row {
        const char* key;
        int blade;
        const char* out;
    };
    const Row rows[] = {
        {"1", 1, "1\r\n"},       {"4", 4, "4\r\n"},       {"5", 0, "5\r\n\r\n? "},
        {"9", 0, "9\r\n\r\n? "}, {"0", 0, "0\r\n\r\n? "}, {"a", 0, "A\r\n\r\n? "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // The chosen blade is returned as the status, 0 for any key out of range. A letter is
        // echoed in upper case ("a" shows as "A").
        HalTest::ProgramResult r =
            runFunction([] { return Kelvor::prompt_choice("Choose a blade to reset"); }, false, row.key);
        EXPECT_EQ(row.blade, r.status);
        EXPECT_EQ(std::string("\r\n[kelvor] Choose a blade to reset [1-4] ") + row.out, r.out);
    }
    // Without a chassis size nothing is asked.
    chassis().setCpldUnreadable(true);
    HalTest::ProgramResult r =
        runFunction([] { return Kelvor::prompt_choice("Choose a blade to reset"); }, false, "1");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
}

// The end of standard input ends the menu as Ctrl-C does.
TEST_F(KelvorMenuTest, EndOfInputExits) {
    HalTest::ProgramResult r = runFunction([] {
        // Records the shell commands run, so restoring the terminal can be checked without
        // touching one.
        Hal::Cmd::ScopedRecordingRunner commands;
        try {
            // Reading a key at the end of input throws ProgramExit with status 1 after running
            // "stty sane".
            Kelvor::read_key();
        } catch (const Kelvor::ProgramExit& e) {
            for (const std::string& c : commands.rec().commands()) {
                std::fprintf(stderr, "%s\n", c.c_str());
            }
            return e.status;
        }
        return 0;
    });
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("\r\n exiting...\r\n", r.out);
    EXPECT_EQ("stty sane\n", r.err);
}

TEST_F(KelvorMenuTest, EntriesInKeyOrderFirstOneStays) {
    Kelvor::Menu menu;
    Kelvor::add_menu_item(menu, 'R', Kelvor::Item(Kelvor::menu_reset, "Reset a blade"));
    Kelvor::add_menu_item(menu, 'C', Kelvor::Item(Kelvor::menu_console, "Capture blade console"));
    Kelvor::add_menu_item(menu, 'Q', Kelvor::Item(Kelvor::tty_restore_exit, "Quit"));
    // A second 'C' does not replace the first entry, as the label and action checks below show.
    Kelvor::add_menu_item(menu, 'C', Kelvor::Item(Kelvor::menu_power, "another"));
    // A key above 0x7f; the expected order puts it before 'C'.
    Kelvor::add_menu_item(menu, '\xE9', Kelvor::Item(Kelvor::menu_power, "high"));
    std::string keys;
    for (const auto& entry : menu) {
        keys += static_cast<char>(entry.first);
    }
    EXPECT_EQ(
        "\xE9"
        "CQR",
        keys);
    EXPECT_EQ("Capture blade console", menu.at('C').label);
    EXPECT_EQ(&Kelvor::menu_console, menu.at('C').action);
}

// A terminal whose settings cannot be read: one line in the system log,
// nothing on the terminal, status 1.
TEST_F(KelvorMenuTest, RawModeOnSomethingElse) {
    HalTest::ProgramResult r = runFunction([] {
        Hal::SysLog::ScopedRecordingSink log;
        int status = 0;
        try {
            // Standard input of the child run is not a terminal, so tcgetattr fails with ENOTTY.
            // The failure is logged at LOG_ERR and ends with status 1.
            Kelvor::tty_raw(STDIN_FILENO);
        } catch (const Kelvor::ProgramExit& e) {
            status = e.status;
        }
        for (const auto& line : log.rec().lines()) {
            std::fprintf(stderr, "%d %s\n", line.first, line.second.c_str());
        }
        return status;
    });
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(std::to_string(LOG_ERR) + " ERROR: tcgetattr() failed, Inappropriate ioctl for device\n",
              r.err);
}

}  // namespace
