// brannock's options, texts and the state calls of every board, its entry
// run in a forked child with a recording firmware manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrannockKit.h"
#include "GoldenFile.h"
#include "TestFiles.h"

namespace {

// The usage as the program prints it: the standard output of the golden
// transcript of a run without arguments.
std::string brannockUsage() {
    std::string const t = HalTest::readFile(HalTest::goldenPath(__FILE__, "brannock_usage.txt"));
    std::string const from = "--- standard output\n";
    size_t const start = t.find(from) + from.size();
    return t.substr(start, t.find("--- standard error\n") - start);
}

class BrannockTest : public HalTest::BrannockKit {};

TEST_F(BrannockTest, NoArgumentPrintsTheUsageAndTheIndentedList) {
    HalTest::ProgramResult const r = entry({});
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "brannock_usage.txt"), r.transcript()));
    EXPECT_TRUE(fwm.calls().empty());
}

TEST_F(BrannockTest, EveryBoardRunsItsKindsCallsInOrder) {
    std::string all;
    for (Brannock::BoardRow const* row = Brannock::board_table; row->kind != 0; ++row) {
        HalTest::ProgramResult const r = entry({"-b", row->id});
        EXPECT_EQ(r.status, 0) << row->id;
        EXPECT_EQ(r.out, std::string("Selected board type ") + row->id + ".\n");
        EXPECT_EQ(r.err, "") << row->id;
        all += std::string(row->id) + "\n";
        for (std::string const& c : fwm.calls()) {
            all += c + "\n";
        }
    }
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "brannock_sequences.txt"), all));
}

TEST_F(BrannockTest, BoardNamesAreTakenWithoutRegardToCase) {
    HalTest::ProgramResult const lower = entry({"-b", "q916"});
    EXPECT_EQ(lower.out, "Selected board type Q916.\n");
    std::vector<std::string> const calls = fwm.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls.back(), "print_state 3 1 1 0 /usr/firmware/trq24 0");
    entry({"-b", "Q852"});
    EXPECT_EQ(fwm.calls(), calls);
}

TEST_F(BrannockTest, OptionsAndTheirTexts) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        size_t calls;
    };
    std::string const usage = brannockUsage();
    std::string const list0 = usage.substr(usage.find("\tSupported"));
    std::string list;
    // The list without indent: one tab less on every line.
    for (size_t at = 0; at < list0.size();) {
        size_t const nl = list0.find('\n', at);
        list += list0.substr(at + 1, nl - at);
        at = nl + 1;
    }
    std::vector<Case> const cases = {
        {{"-b", "nosuch"}, "Invalid board type nosuch. Board not selected.\n" + list, "", 0},
        {{"-d"}, "Option -d not required.\n", "", 0},
        {{"-d", "-b", "K385"}, "Option -d not required.\nSelected board type K385.\n", "", 3},
        {{"-x"}, usage, "brannock: invalid option -- 'x'\n", 0},
        {{"-b"}, usage, "brannock: option requires an argument -- 'b'\n", 0},
        {{"-?"}, usage, "", 0},
        {{"plain"}, "", "", 0},
        // A later unknown board keeps the one selected.
        {{"-b", "K586", "-b", "nosuch"}, "Selected board type K586.\n", "", 2},
    };
    for (Case const& c : cases) {
        HalTest::ProgramResult const r = entry(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(fwm.calls().size(), c.calls) << c.args[0];
        EXPECT_EQ(r.status, 0) << c.args[0];
    }
    entry({"-d", "-b", "K385"});
    EXPECT_EQ(fwm.calls(), (std::vector<std::string>{"print_state 5 3 0 2 /usr/firmware 9",
                                                     "print_state 7 3 1 2 /usr/firmware/qbrxe2_ostravin 9",
                                                     "print_state 7 1 2 1 /usr/firmware/qbrxe2_ostravin 9"}));
}

// The built program with the firmware manager it carries: on a root whose
// tty class holds none of the ARM boards' serial nodes neither device of a
// K586 can be reached, and each says so.
TEST_F(BrannockTest, TheProgramReportsUnreachableDevicesAndExitsZero) {
    root.write("/sys/class/tty/ttyS0/dev", "4:64\n");
    HalTest::ProgramResult const r = brannock({"-b", "k586"});
    EXPECT_TRUE(
        HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "k586_no_serial_nodes.txt"), r.transcript()));
}

}  // namespace
