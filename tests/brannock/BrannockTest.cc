// brannock's options, texts and the state calls of every board, with a
// recorder in place of the firmware manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StdStreamCapture.h"
#include "GoldenFile.h"
#include "TestFiles.h"
#include "tools/brannock/Brannock.h"

namespace {

// The state calls the entry made, one line each: fpga, locale, index,
// transport, image directory, ARM board. Each call prints a line of its own
// and fails, as an unreachable device does.
struct StateRecorder {
    static inline std::vector<std::string> calls;
    static int record(FWM_FPGA_T fpga, PIC_LOCALE_T locale, PCI_LOCALE_T index, FWM_TRANSPORT_T transport,
                      const char* dir, FWM_ARM_BOARD_T arm) {
        calls.push_back(std::to_string(fpga) + "," + std::to_string(locale) + "," + std::to_string(index) +
                        "," + std::to_string(transport) + "," + dir + "," + std::to_string(arm));
        std::printf("state %d\n", fpga);
        return -1;
    }
};

struct BrannockOutcome {
    std::string out;
    std::string err;
    int status;
    std::vector<std::string> calls;
};

BrannockOutcome brannock(std::vector<std::string> args) {
    args.insert(args.begin(), "brannock");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    StateRecorder::calls.clear();
    BrannockOutcome o;
    {
        HalTest::StderrCapture err;
        HalTest::StdoutCapture out;
        o.status = Brannock::brannock_main(static_cast<int>(args.size()), argv.data(),
                                           Brannock::FwmCalls{&StateRecorder::record});
        o.out = out.text();
        o.err = err.text();
    }
    o.calls = StateRecorder::calls;
    return o;
}

std::string usage() {
    return HalTest::readFile(HalTest::goldenPath(__FILE__, "brannock_usage.txt"));
}

TEST(BrannockTest, NoArgumentPrintsTheUsageAndTheIndentedList) {
    BrannockOutcome const o = brannock({});
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "brannock_usage.txt"), o.out));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.calls.empty());
}

TEST(BrannockTest, EveryBoardRunsItsKindsCallsInOrder) {
    std::string all;
    for (Brannock::BoardRow const* row = Brannock::board_table; row->kind != 0; ++row) {
        BrannockOutcome const o = brannock({"-b", row->id});
        EXPECT_EQ(o.status, 0) << row->id;
        std::string expected = std::string("Selected board type ") + row->id + ".\n";
        all += std::string(row->id) + "\n";
        for (std::string const& c : o.calls) {
            expected += "state " + c.substr(0, c.find(',')) + "\n";
            all += c + "\n";
        }
        // A device that cannot be reached does not stop the sequence.
        EXPECT_EQ(o.out, expected) << row->id;
    }
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "brannock_sequences.txt"), all));
}

TEST(BrannockTest, BoardNamesAreTakenWithoutRegardToCase) {
    BrannockOutcome const lower = brannock({"-b", "q916"});
    std::string const selected = "Selected board type Q916.\n";
    EXPECT_EQ(lower.out.substr(0, selected.size()), selected);
    EXPECT_EQ(lower.calls, brannock({"-b", "Q852"}).calls);
    EXPECT_EQ(lower.calls.size(), 5u);
    EXPECT_EQ(lower.calls.back(), "3,1,1,0,/usr/firmware/trq24,0");
}

TEST(BrannockTest, OptionsAndTheirTexts) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        size_t calls;
    };
    std::string const list0 = usage().substr(usage().find("\tSupported"));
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
        {{"-d", "-b", "K385"},
         "Option -d not required.\nSelected board type K385.\nstate 5\nstate 7\nstate 7\n",
         "",
         3},
        {{"-x"}, usage(), "brannock: invalid option -- 'x'\n", 0},
        {{"-b"}, usage(), "brannock: option requires an argument -- 'b'\n", 0},
        {{"-?"}, usage(), "", 0},
        {{"plain"}, "", "", 0},
        {{"-b", "K586", "-b", "nosuch"}, "Selected board type K586.\nstate 5\nstate 1\n", "", 2},
    };
    for (Case const& c : cases) {
        BrannockOutcome const o = brannock(c.args);
        EXPECT_EQ(o.out, c.out) << c.args[0];
        EXPECT_EQ(o.err, c.err) << c.args[0];
        EXPECT_EQ(o.calls.size(), c.calls) << c.args[0];
        EXPECT_EQ(o.status, 0) << c.args[0];
    }
}

}  // namespace
