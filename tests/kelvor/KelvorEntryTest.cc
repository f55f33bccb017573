// The entry: both option sets, the usage texts and the dispatch order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenFile.h"
#include "KelvorKit.h"

namespace {

enum class EntrySetup { Can, CanSlotFails, Lop, LopNoSlot, Both, Neither };

const char* entrySetupName(EntrySetup s) {
    switch (s) {
        case EntrySetup::Can:
            return "Can";
        case EntrySetup::CanSlotFails:
            return "CanSlotFails";
        case EntrySetup::Lop:
            return "Lop";
        case EntrySetup::LopNoSlot:
            return "LopNoSlot";
        case EntrySetup::Both:
            return "Both";
        case EntrySetup::Neither:
            return "Neither";
    }
    return "?";
}

std::string joinedArgs(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) {
        s += (s.empty() ? "" : " ") + a;
    }
    return s;
}

// Can: slot 4 of an 8-slot chassis. Lop: slot 2 of a 4-slot one.
class KelvorEntryKit : public HalTest::KelvorTest {
protected:
    void prepare(EntrySetup s) {
        switch (s) {
            case EntrySetup::Can:
                canBlade(4);
                break;
            case EntrySetup::CanSlotFails: {
                canBlade(4);
                HalSim::SimCanFaults f;
                f.idsStatus = 3;
                can().setFaults(f);
                break;
            }
            case EntrySetup::Lop:
                lopBlade(2);
                break;
            case EntrySetup::LopNoSlot:
                lopBlade(0);
                break;
            case EntrySetup::Both:
                canBlade(4);
                lopBlade(2);
                break;
            case EntrySetup::Neither:
                break;
        }
    }
};

struct GoldenLine {
    EntrySetup setup;
    std::vector<std::string> args;
    const char* golden;
};

void PrintTo(const GoldenLine& g, std::ostream* os) {
    *os << entrySetupName(g.setup) << " kelvor " << joinedArgs(g.args);
}

class KelvorGoldenLineTest : public KelvorEntryKit, public ::testing::WithParamInterface<GoldenLine> {};

// The built program, as the operator runs it.
TEST_P(KelvorGoldenLineTest, PrintsItsGoldenTranscript) {
    const GoldenLine& g = GetParam();
    prepare(g.setup);
    HalTest::ProgramResult r = kelvor(g.args);
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, g.golden), r.transcript()));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, KelvorGoldenLineTest,
    ::testing::Values(GoldenLine{EntrySetup::Can, {}, "usage_can.txt"},
                      GoldenLine{EntrySetup::Can, {"-h"}, "usage_can.txt"},
                      GoldenLine{EntrySetup::Can, {"-b", "3", "-h", "-r"}, "usage_can.txt"},
                      GoldenLine{EntrySetup::Can, {"--help"}, "usage_can_help.txt"},
                      GoldenLine{EntrySetup::Can, {"-b", "1", "-p", "7"}, "usage_can.txt"},
                      GoldenLine{EntrySetup::Can, {"-g", "Slot"}, "usage_can.txt"},
                      GoldenLine{EntrySetup::Can, {"-g", "resetcounts", "-b", "1"}, "usage_can.txt"},
                      GoldenLine{EntrySetup::Can, {"-r", "-b"}, "usage_can_noarg.txt"},
                      GoldenLine{EntrySetup::CanSlotFails, {"-h"}, "usage_can_slot_fails.txt"},
                      GoldenLine{EntrySetup::Lop, {}, "usage_lop.txt"},
                      GoldenLine{EntrySetup::Lop, {"-I"}, "usage_lop_I.txt"},
                      GoldenLine{EntrySetup::Lop, {"-u", "serial", "-f", "notes.txt"}, "lop_update_file.txt"},
                      GoldenLine{EntrySetup::LopNoSlot, {"-h"}, "usage_lop_noslot.txt"},
                      GoldenLine{EntrySetup::Both, {"-h"}, "usage_both.txt"},
                      GoldenLine{EntrySetup::Neither, {"-h"}, "usage_neither.txt"},
                      GoldenLine{EntrySetup::Neither, {"-g", "slot"}, "neither_slot.txt"},
                      GoldenLine{EntrySetup::Neither, {"-u", "x", "-g", "slot"}, "neither_update_slot.txt"}));

class KelvorNoDaemonTest : public KelvorEntryKit {};

// Without a slot the update still runs, for blade 1; the chassis size query
// finds no CAN daemon.
TEST_F(KelvorNoDaemonTest, UpdateRunsForBladeOneWithoutASlot) {
    HalTest::ProgramResult r = entry({"-u", "serial"});
    EXPECT_TRUE(
        HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "neither_update_serial.txt"), r.transcript()));
    EXPECT_EQ(std::vector<std::string>{"check_pic_ver 6 1"}, fwm.calls());
}

// The dispatch with commands that record their calls and give 7.
struct DispatchCase {
    EntrySetup setup;
    std::vector<std::string> args;
    std::vector<std::string> calls;
    int status;
};

void PrintTo(const DispatchCase& d, std::ostream* os) {
    *os << entrySetupName(d.setup) << " kelvor " << joinedArgs(d.args);
}

class KelvorDispatchTest : public KelvorEntryKit, public ::testing::WithParamInterface<DispatchCase> {
protected:
    Kelvor::Commands recordingCommands() {
        const HalTest::ChildRecord* r = &record;
        Kelvor::Commands c;
        auto text = [r](const char* name) {
            return [r, name](const std::string& t) {
                r->add(std::string(name) + " " + t);
                return 7;
            };
        };
        auto bladeFlag = [r](const char* name) {
            return [r, name](int blade, bool flag) {
                r->add(std::string(name) + " " + std::to_string(blade) + " " + std::to_string(flag));
                return 7;
            };
        };
        auto blade = [r](const char* name) {
            return [r, name](int b) {
                r->add(std::string(name) + " " + std::to_string(b));
                return 7;
            };
        };
        auto file = [r](const char* name) {
            return [r, name](const std::string& f, bool debug) {
                r->add(std::string(name) + " " + f + " " + std::to_string(debug));
                return 7;
            };
        };
        auto hash = [r](const char* name) {
            return [r, name](const std::string& f, int type, bool debug) {
                r->add(std::string(name) + " " + f + " " + std::to_string(type) + " " +
                       std::to_string(debug));
                return 7;
            };
        };
        c.exec_can_cmd = text("exec_can_cmd");
        c.inject_uns_data = text("inject_uns_data");
        c.print_versions = bladeFlag("print_versions");
        c.update_firmware = [r](const std::string& unit, int b, bool debug) {
            r->add("update_firmware " + unit + " " + std::to_string(b) + " " + std::to_string(debug));
            return 7;
        };
        c.power_blade = [r](int b, int on) {
            r->add("power_blade " + std::to_string(b) + " " + std::to_string(on));
            return 7;
        };
        c.reset_blade = blade("reset_blade");
        c.get_reset_counts = blade("get_reset_counts");
        c.blink_leds = bladeFlag("blink_leds");
        c.tty_raw = [r](int fd) { r->add("tty_raw " + std::to_string(fd)); };
        c.capture_console = blade("capture_console");
        c.tty_restore_exit = [r] { r->add("tty_restore_exit"); };
        c.set_default_pwd = [r](bool debug) {
            r->add("set_default_pwd " + std::to_string(debug));
            return 7;
        };
        c.get_dss_key = file("get_dss_key");
        c.set_dss_key = file("set_dss_key");
        c.get_pwd_hash = hash("get_pwd_hash");
        c.set_pwd_hash = hash("set_pwd_hash");
        c.menu = [r] {
            r->add("menu");
            return 7;
        };
        return c;
    }

    HalTest::ChildRecord record;
};

TEST_P(KelvorDispatchTest, RunsTheFirstCommandThatApplies) {
    const DispatchCase& d = GetParam();
    prepare(d.setup);
    Kelvor::Commands commands = recordingCommands();
    HalTest::ProgramResult r =
        runMain([commands](int argc, char** argv) { return Kelvor::run(argc, argv, commands); }, d.args);
    EXPECT_EQ(d.calls, record.lines()) << r.err;
    EXPECT_EQ(d.status, r.status) << r.transcript();
}

const std::vector<std::string> kNoCall;

INSTANTIATE_TEST_SUITE_P(
    Order, KelvorDispatchTest,
    ::testing::Values(
        // Blade commands in their fixed order, whatever the command line's.
        DispatchCase{EntrySetup::Can, {"-b", "3", "-p", "0", "-r"}, {"power_blade 3 0"}, 7},
        DispatchCase{EntrySetup::Can, {"-r", "-p", "1", "-b", "3"}, {"power_blade 3 1"}, 7},
        DispatchCase{EntrySetup::Can, {"-b", "3", "-p", "2", "-r"}, {"reset_blade 3"}, 7},
        DispatchCase{EntrySetup::Can, {"-b", "3", "-I", "-l", "-d"}, {"blink_leds 3 1"}, 7},
        DispatchCase{
            EntrySetup::Can, {"-b", "8", "-c"}, {"tty_raw 0", "capture_console 8", "tty_restore_exit"}, 1},
        // Blade range: only the reset counters run outside it.
        DispatchCase{EntrySetup::Can, {"-b", "9", "-r"}, kNoCall, 1},
        DispatchCase{EntrySetup::Can, {"-b", "9", "-r", "-g", "resetcounters"}, {"get_reset_counts 9"}, 7},
        DispatchCase{EntrySetup::Can, {"-g", "resetcounters"}, {"get_reset_counts -1"}, 7},
        DispatchCase{EntrySetup::Can, {"-b", "2x", "-r"}, {"reset_blade 2"}, 7},
        // Raw CAN before everything but the slot; firmware before the blades.
        DispatchCase{EntrySetup::Can, {"-u", "serial", "-X", "1 1040 01"}, {"exec_can_cmd 1 1040 01"}, 7},
        DispatchCase{EntrySetup::Can, {"-v", "-N", "1 1041 aa"}, {"inject_uns_data 1 1041 aa"}, 7},
        DispatchCase{EntrySetup::Can, {"-N", "a", "-X", "b"}, {"exec_can_cmd b"}, 7},
        DispatchCase{EntrySetup::Can, {"-u", "lop", "-v", "-b", "2"}, {"print_versions 2 0"}, 7},
        DispatchCase{
            EntrySetup::Can, {"-d", "-r", "-u", "annun", "-b", "12"}, {"update_firmware annun 12 1"}, 7},
        DispatchCase{EntrySetup::Can, {"-I"}, {"menu"}, 7},
        DispatchCase{EntrySetup::Can, {"-g", "slot", "-r", "-b", "1"}, kNoCall, 0},
        // LOP: items, then the file items with the LOP daemon.
        DispatchCase{EntrySetup::Lop, {"-s", "defaultpwd", "-d"}, {"set_default_pwd 1"}, 7},
        DispatchCase{EntrySetup::Lop, {"-s", "pwd-md5", "-g", "dsskey", "-f", "k"}, {"get_dss_key k 0"}, 7},
        DispatchCase{EntrySetup::Lop, {"-f", "h", "-g", "pwd-sha512", "-d"}, {"get_pwd_hash h 4 1"}, 7},
        DispatchCase{EntrySetup::Lop, {"-f", "h", "-s", "pwd-md5"}, {"set_pwd_hash h 2 0"}, 7},
        DispatchCase{
            EntrySetup::Lop, {"-f", "h", "-s", "pwd-sha512", "-s", "dsskey"}, {"set_dss_key h 0"}, 7},
        DispatchCase{EntrySetup::Lop, {"-g", "dsskey"}, kNoCall, 1},
        DispatchCase{EntrySetup::Lop, {"-b", "5", "-r"}, kNoCall, 1},
        // A system without slots acts on blade 1 whatever -b says.
        DispatchCase{EntrySetup::LopNoSlot, {"-b", "5", "-r"}, {"reset_blade 1"}, 7},
        // No slot: nothing runs but an update.
        DispatchCase{EntrySetup::Neither, {"-r", "-b", "1"}, kNoCall, 255},
        DispatchCase{EntrySetup::CanSlotFails, {"-I"}, kNoCall, 255},
        DispatchCase{EntrySetup::CanSlotFails, {"-v", "-u", "hostpic"}, {"print_versions 1 0"}, 7}));

}  // namespace
