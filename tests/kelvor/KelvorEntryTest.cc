// The entry: both option sets, the usage texts and the dispatch order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenFile.h"
#include "KelvorKit.h"

namespace {

// Can: slot 4 of an 8-slot chassis; Lop: slot 2 of a 4-slot one. Both
// daemons installed: the CAN flavour, on a chassis that counts 4 slots.
// Silent: the daemon gets every datagram and answers none; not running:
// installed, its socket absent. CanSizeUnknown: the chassis CPLD's size read
// is refused by the daemon; CanCpldError: answered with the PIC's error.
enum class EntrySetup {
    Can,
    // The CAN-id query answers status 3, so the slot stays unknown.
    CanSlotFails,
    CanSizeUnknown,
    CanCpldError,
    CanSilent,
    CanNotRunning,
    Lop,
    LopNoSlot,
    LopSilent,
    Both,
    Neither
};

// Names a setup for the PrintTo overloads, so a failing parameter shows as, for example, "Can
// kelvor -b 3 -r".
const char* entrySetupName(EntrySetup s) {
    switch (s) {
        case EntrySetup::Can:
            return "Can";
        case EntrySetup::CanSlotFails:
            return "CanSlotFails";
        case EntrySetup::CanSizeUnknown:
            return "CanSizeUnknown";
        case EntrySetup::CanCpldError:
            return "CanCpldError";
        case EntrySetup::CanSilent:
            return "CanSilent";
        case EntrySetup::CanNotRunning:
            return "CanNotRunning";
        case EntrySetup::Lop:
            return "Lop";
        case EntrySetup::LopNoSlot:
            return "LopNoSlot";
        case EntrySetup::LopSilent:
            return "LopSilent";
        case EntrySetup::Both:
            return "Both";
        case EntrySetup::Neither:
            return "Neither";
    }
    return "?";
}

// Joins the arguments with single spaces: {"-b", "3"} gives "-b 3", and an empty list gives "".
std::string joinedArgs(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) {
        s += (s.empty() ? "" : " ") + a;
    }
    return s;
}

// Fixture that installs one EntrySetup case before the program runs.
class KelvorEntryKit : public HalTest::KelvorTest {
protected:
    // Every CAN case except CanNotRunning starts from canBlade(4) and adds at most one fault. The
    // LOP cases start from lopBlade(2), or lopBlade(0) for no slot.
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
            case EntrySetup::CanSizeUnknown: {
                canBlade(4);
                HalSim::SimCanFaults f;
                // Code 0x41 is the chassis size read, the same code canCommandsButCpldRead
                // excludes below.
                f.statusFor[0x41] = 5;
                can().setFaults(f);
                break;
            }
            case EntrySetup::CanCpldError:
                canBlade(4);
                // The chassis's own PIC answers with error 1, which the refusal cases expect as
                // "CPLD read error".
                chassis().ownPic().setError(1);
                break;
            case EntrySetup::CanSilent: {
                canBlade(4);
                HalSim::SimCanFaults f;
                f.silent = true;
                can().setFaults(f);
                break;
            }
            case EntrySetup::CanNotRunning:
                installMorid();
                break;
            case EntrySetup::Lop:
                lopBlade(2);
                break;
            case EntrySetup::LopNoSlot:
                lopBlade(0);
                break;
            case EntrySetup::LopSilent: {
                lopBlade(2);
                HalSim::SimLopFaults f;
                f.silent = true;
                lop().setFaults(f);
                break;
            }
            case EntrySetup::Both:
                canBlade(4);
                lopBlade(2);
                break;
            case EntrySetup::Neither:
                break;
        }
    }
};

// One golden case: the setup, the command line, and the golden file's name.
struct GoldenLine {
    EntrySetup setup;
    std::vector<std::string> args;
    const char* golden;
};

// gtest prints a parameter through PrintTo, so a failure names the setup and command line rather
// than raw bytes.
void PrintTo(const GoldenLine& g, std::ostream* os) {
    *os << entrySetupName(g.setup) << " kelvor " << joinedArgs(g.args);
}

// Runs once for each GoldenLine listed in INSTANTIATE_TEST_SUITE_P below.
class KelvorGoldenLineTest : public KelvorEntryKit, public ::testing::WithParamInterface<GoldenLine> {};

// The built program, as the operator runs it.
TEST_P(KelvorGoldenLineTest, PrintsItsGoldenTranscript) {
    // Runs the built program against the setup's daemons and compares its whole transcript with
    // the golden file.
    const GoldenLine& g = GetParam();
    prepare(g.setup);
    HalTest::ProgramResult r = kelvor(g.args);
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, g.golden), r.transcript()));
}

// Traced: no arguments, -h, and -h among other options all give the plain usage. --help and -b
// without its number each get their own text.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, KelvorGoldenLineTest,
    ::testing::Values(GoldenLine{EntrySetup::Can, {}, "usage_can.txt"},
                      GoldenLine{EntrySetup::Can, {"-h"}, "usage_can.txt"},
                      GoldenLine{EntrySetup::Can, {"-b", "3", "-h", "-r"}, "usage_can.txt"},
                      GoldenLine{EntrySetup::Can, {"--help"}, "usage_can_help.txt"},
                      GoldenLine{EntrySetup::Can, {"-r", "-b"}, "usage_can_noarg.txt"},
                      // The slot query's failure does not cut the usage in two.
                      GoldenLine{EntrySetup::CanSlotFails, {"-h"}, "usage_can.txt"},
                      GoldenLine{EntrySetup::Lop, {}, "usage_lop.txt"},
                      GoldenLine{EntrySetup::Lop, {"-I"}, "usage_lop_I.txt"},
                      GoldenLine{EntrySetup::Lop, {"-u", "serial", "-f", "notes.txt"}, "lop_update_file.txt"},
                      GoldenLine{EntrySetup::LopNoSlot, {"-h"}, "usage_lop_noslot.txt"},
                      GoldenLine{EntrySetup::Both, {"-h"}, "usage_both.txt"},
                      GoldenLine{EntrySetup::Neither, {"-h"}, "usage_neither.txt"},
                      GoldenLine{EntrySetup::Neither, {"-g", "slot"}, "neither_slot.txt"}));

class KelvorNoDaemonTest : public KelvorEntryKit {};

// Without a slot the update still runs, for blade 1; the chassis size is
// not asked of a CAN daemon that is not there, and a PIC that does not
// answer fails the update.
TEST_F(KelvorNoDaemonTest, UpdateRunsForBladeOneWithoutASlot) {
    // Neither daemon is present, so there is no slot: serial is checked on blade 1, and the golden
    // file holds the failure.
    HalTest::ProgramResult r = entry({"-u", "serial"});
    EXPECT_TRUE(
        HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "neither_update_serial.txt"), r.transcript()));
    EXPECT_EQ((std::vector<std::string>{"check_pic_ver 6 1", "get_pic_info 6 1"}), fwm.calls());
}

// A CAN daemon that never answers the slot query costs the usage its wait,
// not its wholeness.
TEST_F(KelvorNoDaemonTest, UsageIsWholeWhileTheSlotQueryGoesUnanswered) {
    prepare(EntrySetup::CanSilent);
    HalTest::ProgramResult r = entry({"-h"}, true);
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "usage_can.txt"), r.transcript()));
    // Exactly one slot query is sent; the usage still prints whole after it goes unanswered.
    EXPECT_EQ(1u, can().received(HalSim::SimCanDaemon::kGetCanIds).size());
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
    // Builds a Commands table of recording lambdas. They hold a pointer to record, a fixture
    // member that lives through the run, and string-literal names.
    Kelvor::Commands recordingCommands() {
        const HalTest::ChildRecord* r = &record;
        Kelvor::Commands c;
        // Each helper makes recorders of one signature, so commands with the same signature share
        // a helper under different names.
        auto text = [r](const char* name) {
            return [r, name](const std::string& t) {
                r->add(std::string(name) + " " + t);
                return 7;
            };
        };
        auto bladeFlag = [r](const char* name) {
            // The flag prints through std::to_string, so true shows as 1; the cases show it
            // carrying -d.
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
        // tty_raw and tty_restore_exit return nothing. They are recorded so their order around
        // capture_console can be checked.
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

    // Shared by every recorder of a run; its lines are read after the run returns.
    HalTest::ChildRecord record;
};

TEST_P(KelvorDispatchTest, RunsTheFirstCommandThatApplies) {
    const DispatchCase& d = GetParam();
    prepare(d.setup);
    Kelvor::Commands commands = recordingCommands();
    // Kelvor::run gets the recording table in place of the real commands, so only parsing and
    // dispatch are exercised.
    HalTest::ProgramResult r =
        runMain([commands](int argc, char** argv) { return Kelvor::run(argc, argv, commands); }, d.args);
    // Calls in order. kNoCall means the run stopped before any command.
    EXPECT_EQ(d.calls, record.lines()) << r.err;
    EXPECT_EQ(d.status, r.status) << r.transcript();
}

// Empty call list for cases that run nothing.
const std::vector<std::string> kNoCall;

// Traced cases: -p given twice with the same value runs once. "-b +04" reads as 4. pwd-md5 passes
// type 2 and pwd-sha512 type 4. -c runs tty_raw 0, the capture and tty_restore_exit, yet ends 1,
// not 7. -g resetcounters without -b passes -1. An LOP system without a slot turns -b 5 into blade
// 1. With the slot query failing, only -u runs, for blade 1 or the named blade.
INSTANTIATE_TEST_SUITE_P(
    Order, KelvorDispatchTest,
    ::testing::Values(
        DispatchCase{EntrySetup::Can, {"-b", "3", "-p", "0"}, {"power_blade 3 0"}, 7},
        DispatchCase{EntrySetup::Can, {"-p", "1", "-b", "3", "-p", "1"}, {"power_blade 3 1"}, 7},
        DispatchCase{EntrySetup::Can, {"-b", "3", "-l", "-d"}, {"blink_leds 3 1"}, 7},
        DispatchCase{
            EntrySetup::Can, {"-b", "8", "-c"}, {"tty_raw 0", "capture_console 8", "tty_restore_exit"}, 1},
        // One action a run: a second one runs nothing, whatever the order.
        DispatchCase{EntrySetup::Can, {"-b", "3", "-p", "0", "-r"}, kNoCall, 1},
        DispatchCase{EntrySetup::Can, {"-r", "-p", "1", "-b", "3"}, kNoCall, 1},
        DispatchCase{EntrySetup::Can, {"-b", "3", "-I", "-l", "-d"}, kNoCall, 1},
        DispatchCase{EntrySetup::Can, {"-g", "slot", "-r", "-b", "1"}, kNoCall, 1},
        DispatchCase{EntrySetup::Can, {"-u", "lop", "-v", "-b", "2"}, kNoCall, 1},
        DispatchCase{EntrySetup::Lop, {"-s", "pwd-md5", "-g", "dsskey", "-f", "k"}, kNoCall, 1},
        DispatchCase{EntrySetup::Lop, {"-f", "h", "-s", "pwd-sha512", "-s", "dsskey"}, kNoCall, 1},
        DispatchCase{EntrySetup::Can, {"-u", "serial", "-X", "1 1040 01 09 02 00 01 00"}, kNoCall, 1},
        DispatchCase{EntrySetup::Can, {"-v", "-N", "1 1041 aa"}, kNoCall, 1},
        DispatchCase{EntrySetup::Can, {"-N", "1 1041 aa", "-X", "1 1040 01 09 02 00 01 00"}, kNoCall, 1},
        DispatchCase{EntrySetup::Can, {"-d", "-r", "-u", "annun", "-b", "8"}, kNoCall, 1},
        // Refused before the slot is asked for.
        DispatchCase{EntrySetup::CanSlotFails, {"-v", "-u", "hostpic"}, kNoCall, 1},
        // Blade range: only the reset counters run outside it.
        // Without -b nothing but the reset counters (of the local LOP) runs.
        DispatchCase{EntrySetup::Can, {"-r"}, kNoCall, 1},
        DispatchCase{EntrySetup::Can, {"-g", "resetcounters"}, {"get_reset_counts -1"}, 7},
        DispatchCase{EntrySetup::Lop, {"-g", "resetcounts"}, {"get_reset_counts -1"}, 7},
        DispatchCase{EntrySetup::Can, {"-b", "8", "-g", "resetcounts"}, {"get_reset_counts 8"}, 7},
        DispatchCase{EntrySetup::Both, {"-b", "+04", "-r"}, {"reset_blade 4"}, 7},
        // Raw CAN, firmware, the menu.
        DispatchCase{EntrySetup::Can,
                     {"-X", "1 1040 01 09 02 00 01 00"},
                     {"exec_can_cmd 1 1040 01 09 02 00 01 00"},
                     7},
        DispatchCase{EntrySetup::Can, {"-N", "1 1041 aa"}, {"inject_uns_data 1 1041 aa"}, 7},
        DispatchCase{EntrySetup::Can, {"-v", "-b", "2"}, {"print_versions 2 0"}, 7},
        DispatchCase{EntrySetup::Can, {"-d", "-u", "annun", "-b", "8"}, {"update_firmware annun 8 1"}, 7},
        DispatchCase{EntrySetup::Can, {"-I"}, {"menu"}, 7},
        // LOP: items, then the file items with the LOP daemon.
        DispatchCase{EntrySetup::Lop, {"-s", "defaultpwd", "-d"}, {"set_default_pwd 1"}, 7},
        DispatchCase{EntrySetup::Lop, {"-g", "dsskey", "-f", "k"}, {"get_dss_key k 0"}, 7},
        DispatchCase{EntrySetup::Lop, {"-f", "h", "-g", "pwd-sha512", "-d"}, {"get_pwd_hash h 4 1"}, 7},
        DispatchCase{EntrySetup::Lop, {"-f", "h", "-s", "pwd-md5"}, {"set_pwd_hash h 2 0"}, 7},
        DispatchCase{EntrySetup::Lop, {"-f", "h", "-s", "dsskey"}, {"set_dss_key h 0"}, 7},
        DispatchCase{EntrySetup::Lop, {"-g", "dsskey"}, kNoCall, 1},
        DispatchCase{EntrySetup::Lop, {"-b", "5", "-r"}, kNoCall, 1},
        // A system without slots acts on blade 1 whatever -b says.
        DispatchCase{EntrySetup::LopNoSlot, {"-b", "5", "-r"}, {"reset_blade 1"}, 7},
        // No slot: nothing runs but an update, for the blade it names, or
        // blade 1.
        DispatchCase{EntrySetup::Neither, {"-r", "-b", "1"}, kNoCall, 255},
        DispatchCase{EntrySetup::CanSlotFails, {"-I"}, kNoCall, 255},
        DispatchCase{EntrySetup::CanSlotFails, {"-u", "hostpic"}, {"update_firmware hostpic 1 0"}, 7},
        DispatchCase{
            EntrySetup::CanSlotFails, {"-u", "hostpic", "-b", "3"}, {"update_firmware hostpic 3 0"}, 7},
        // A blade the chassis's size cannot vouch for is one of the usage's
        // 1 to 8.
        DispatchCase{EntrySetup::CanSizeUnknown, {"-b", "8", "-r"}, {"reset_blade 8"}, 7},
        DispatchCase{EntrySetup::CanSizeUnknown, {"-u", "hostpic", "-b", "12"}, kNoCall, 1}));

// Command lines that are refused or fail, as the user meets them: the exit
// status, the whole of standard error, and what reached the daemons. A word
// of the command line that is wrong is refused before any daemon is asked;
// a blade beyond the chassis (beyond 8 when it does not tell its size) once
// the daemon was asked for the size, but before any command goes to the
// blade.
enum class Reached { Nothing, NoBladeCommand, OnlyCpldRead, PowerOnBlade2 };

// One refused or failing command line: the setup, the arguments, the expected exit status and
// standard error, and how far the run may reach the daemons.
struct RefusalCase {
    EntrySetup setup;
    std::vector<std::string> args;
    int status;
    std::string err;
    Reached reached;
    // What the firmware manager logs at each call.
    std::vector<std::pair<int, std::string>> fwmLog = {};
};

// Same printing as for the other parameter types, so failures name the command line.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << entrySetupName(c.setup) << " kelvor " << joinedArgs(c.args);
}

class KelvorRefusalTest : public KelvorEntryKit, public ::testing::WithParamInterface<RefusalCase> {
protected:
    // Setups whose running CAN daemon is counted. CanNotRunning has no socket; the LOP-only setups
    // have no CAN daemon.
    bool canUp(EntrySetup s) {
        return s == EntrySetup::Can || s == EntrySetup::CanSizeUnknown || s == EntrySetup::CanCpldError ||
               s == EntrySetup::CanSilent || s == EntrySetup::Both;
    }
    // Setups whose running LOP daemon is counted; LopNoSlot is left out.
    bool lopUp(EntrySetup s) {
        return s == EntrySetup::Lop || s == EntrySetup::LopSilent || s == EntrySetup::Both;
    }
    // Every datagram the running daemons got, and of them the power and
    // reset commands (CPLD bits, power control and reset over CAN; the power
    // and reset objects through the LOP).
    std::size_t datagrams(EntrySetup s) {
        // Settles the peers first, so datagrams still in flight are counted.
        settlePeers();
        return (canUp(s) ? can().received().size() : 0) + (lopUp(s) ? lop().received().size() : 0);
    }
    // CAN commands other than the chassis CPLD's read.
    std::size_t canCommandsButCpldRead() {
        settlePeers();
        std::size_t n = 0;
        for (const HalSim::SimCanDatagram& d : can().received(HalSim::SimCanDaemon::kCanCmd)) {
            // Datagrams of 9 bytes or fewer have no code and count as other commands. The code is
            // byte 9 with its top bit cleared, so 0xC1 reads as 0x41 and is not counted.
            n += d.bytes.size() > 9 && (d.bytes[9] & 0x7f) == 0x41 ? 0 : 1;
        }
        return n;
    }
    std::size_t bladeCommands(EntrySetup s) {
        settlePeers();
        std::size_t n = 0;
        if (canUp(s)) {
            for (const HalSim::SimCanDatagram& d : can().received(HalSim::SimCanDaemon::kCanCmd)) {
                // Same code position as in canCommandsButCpldRead; four codes count as blade
                // commands.
                uint8_t code = d.bytes.size() > 9 ? d.bytes[9] & 0x7f : 0;
                n += code == 0x42 || code == 0x4F || code == 0x11 || code == 0x03;
            }
        }
        if (lopUp(s)) {
            for (const HalSim::SimLopDatagram& d : lop().received()) {
                // The LOP object id is read little-endian from bytes 9 and 10, so 0x81 then 0x00
                // give 0x81; datagrams of 10 bytes or fewer give 0.
                uint16_t obj =
                    d.bytes.size() > 10 ? static_cast<uint16_t>(d.bytes[9] | (d.bytes[10] << 8)) : 0;
                n += obj == 0x81 || obj == 0x72;
            }
        }
        return n;
    }
};

// Runs each case, then checks how far the run reached, as its Reached value names.
TEST_P(KelvorRefusalTest, ExitsWithOneLineAndSendsNothingItShouldNot) {
    const RefusalCase& c = GetParam();
    prepare(c.setup);
    // Blade 2 is added only where a CAN daemon runs, so the power-on case has a blade to act on.
    if (canUp(c.setup)) {
        chassis().blade(2);
    }
    // Set for every case; it stays empty unless the row gives log lines.
    fwm.logLines = c.fwmLog;
    HalTest::ProgramResult r = entry(c.args, true);
    EXPECT_EQ(c.status, r.status) << r.transcript();
    EXPECT_EQ(c.err, r.err);
    switch (c.reached) {
        case Reached::Nothing:
            // Nothing means not even a slot query reached a running daemon.
            EXPECT_EQ(0u, datagrams(c.setup));
            break;
        case Reached::NoBladeCommand:
            EXPECT_EQ(0u, bladeCommands(c.setup));
            break;
        case Reached::OnlyCpldRead:
            // Exactly one command datagram, the 0x41 size read, and no firmware manager call.
            EXPECT_EQ(1u, can().received(HalSim::SimCanDaemon::kCanCmd).size());
            EXPECT_EQ(0u, canCommandsButCpldRead());
            EXPECT_TRUE(fwm.calls().empty());
            break;
        case Reached::PowerOnBlade2: {
            // Blade 2's SPR logged exactly one power command, with data {1, 2}.
            std::vector<HalSim::SimBladePic::Logged> log = chassis().blade(2).spr.powerLog();
            ASSERT_EQ(1u, log.size());
            EXPECT_EQ((std::vector<uint8_t>{1, 2}), log[0].data);
            break;
        }
    }
}

// Printed when neither daemon's program exists; both paths are under $ROOT.
const char kNeither[] =
    "kelvor: neither the CAN-bus daemon ($ROOT/usr/bin/morid) nor the lights-out-processor daemon "
    "($ROOT/usr/bin/trelld) is installed\n";

// Traced refusals: 4294967296 is 2^32 and 4294967298 is 2^32 + 2, both refused rather than wrapped
// to 0 or 2. " 2" with a leading space and "2x" fail, while "+04" passes in the dispatch cases.
// The range reads 1 to 4 on the 4-slot LOP chassis and 1 to 8 when the size read fails. Even then
// blade 2 still powers on, with status 0 and the failure line kept.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, KelvorRefusalTest,
    ::testing::Values(
        // Numbers that are not the option's: refused before any daemon.
        RefusalCase{EntrySetup::Both,
                    {"-b", "2", "-p", "on"},
                    1,
                    "kelvor: -p: 'on' is not 0 or 1\n",
                    Reached::Nothing},
        RefusalCase{
            EntrySetup::Both, {"-b", "2", "-p", "2"}, 1, "kelvor: -p: '2' is not 0 or 1\n", Reached::Nothing},
        RefusalCase{EntrySetup::Both,
                    {"-p", "4294967296", "-b", "2"},
                    1,
                    "kelvor: -p: '4294967296' is not 0 or 1\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Both,
                    {"-b", "0", "-r"},
                    1,
                    "kelvor: -b: '0' is not a blade number\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Both,
                    {"-b", "4294967298", "-r"},
                    1,
                    "kelvor: -b: '4294967298' is not a blade number\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Both,
                    {"-b", "2x", "-r"},
                    1,
                    "kelvor: -b: '2x' is not a blade number\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Both,
                    {"-b", " 2", "-r"},
                    1,
                    "kelvor: -b: ' 2' is not a blade number\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Both,
                    {"-r", "-b", ""},
                    1,
                    "kelvor: -b: '' is not a blade number\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Neither,
                    {"-b", "2", "-p", "off"},
                    1,
                    "kelvor: -p: 'off' is not 0 or 1\n",
                    Reached::Nothing},
        // An unknown unit: nothing is asked, nothing updated.
        RefusalCase{EntrySetup::Can,
                    {"-u", "bogus"},
                    1,
                    "unknown pic type (bogus) expecting 'hostpic|serial|fanpic|annun|lop|zrq|cpld\n",
                    Reached::Nothing},
        // Blades beyond the chassis (4 slots with the LOP daemon installed).
        RefusalCase{EntrySetup::Both,
                    {"-b", "5", "-r"},
                    1,
                    "kelvor: -b: '5' is not a blade number from 1 to 4\n",
                    Reached::NoBladeCommand},
        RefusalCase{EntrySetup::Can,
                    {"-b", "9", "-p", "0"},
                    1,
                    "kelvor: -b: '9' is not a blade number from 1 to 8\n",
                    Reached::NoBladeCommand},
        RefusalCase{EntrySetup::Lop,
                    {"-b", "5", "-g", "resetcounters"},
                    1,
                    "kelvor: -b: '5' is not a blade number from 1 to 4\n",
                    Reached::NoBladeCommand},
        RefusalCase{EntrySetup::Lop,
                    {"-v", "-b", "7"},
                    1,
                    "kelvor: -b: '7' is not a blade number from 1 to 4\n",
                    Reached::NoBladeCommand},
        // A chassis that does not tell its size holds at most 8 blades; a
        // number past them is never taken for this blade, one within them is
        // acted on.
        RefusalCase{EntrySetup::CanCpldError,
                    {"-u", "hostpic", "-b", "12"},
                    1,
                    "CPLD read error\n"
                    "kelvor: -b: '12' is not a blade number from 1 to 8\n",
                    Reached::OnlyCpldRead},
        RefusalCase{EntrySetup::CanCpldError,
                    {"-b", "9", "-v"},
                    1,
                    "CPLD read error\n"
                    "kelvor: -b: '9' is not a blade number from 1 to 8\n",
                    Reached::OnlyCpldRead},
        RefusalCase{EntrySetup::CanSizeUnknown,
                    {"-b", "12", "-p", "0"},
                    1,
                    "failed: CAN status:5\n"
                    "kelvor: -b: '12' is not a blade number from 1 to 8\n",
                    Reached::OnlyCpldRead},
        RefusalCase{EntrySetup::CanSizeUnknown,
                    {"-b", "2", "-p", "1"},
                    0,
                    "failed: CAN status:5\n",
                    Reached::PowerOnBlade2},
        // The number that is one still works.
        RefusalCase{EntrySetup::Both, {"-b", "2", "-p", "1"}, 0, "", Reached::PowerOnBlade2},
        // Words that are no option's, item words outside the lists, a second
        // action: named, and nothing is asked.
        RefusalCase{EntrySetup::Can, {"extra"}, 1, "kelvor: 'extra' is not an option\n", Reached::Nothing},
        RefusalCase{EntrySetup::Can,
                    {"-g", "slot", "extra"},
                    1,
                    "kelvor: 'extra' is not an option\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Can,
                    {"-g", "foo"},
                    1,
                    "kelvor: -g: 'foo' is not an item "
                    "(slot|dsskey|pwd-md5|pwd-sha512|resetcounters|resetcounts)\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Can,
                    {"-g", "Slot"},
                    1,
                    "kelvor: -g: 'Slot' is not an item "
                    "(slot|dsskey|pwd-md5|pwd-sha512|resetcounters|resetcounts)\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Lop,
                    {"-g", "resetcount"},
                    1,
                    "kelvor: -g: 'resetcount' is not an item "
                    "(slot|dsskey|pwd-md5|pwd-sha512|resetcounters|resetcounts)\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Lop,
                    {"-s", "resetcounters"},
                    1,
                    "kelvor: -s: 'resetcounters' is not an item (dsskey|pwd-md5|pwd-sha512|defaultpwd)\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Can,
                    {"-b", "3", "-p", "0", "-r"},
                    1,
                    "kelvor: -p 0 and -r are two actions; give one\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Neither,
                    {"-u", "x", "-g", "slot"},
                    1,
                    "kelvor: -u x and -g slot are two actions; give one\n",
                    Reached::Nothing},
        // -f keeps its own word and goes with the file items alone: beside
        // another action it is a second one, in either order.
        RefusalCase{EntrySetup::Lop,
                    {"-f", "key", "-u", "lop"},
                    1,
                    "kelvor: -f key and -u lop are two actions; give one\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Lop,
                    {"-u", "lop", "-f", "key"},
                    1,
                    "kelvor: -u lop and -f key are two actions; give one\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Lop,
                    {"-b", "2", "-f", "key", "-p", "0"},
                    1,
                    "kelvor: -f key and -p 0 are two actions; give one\n",
                    Reached::Nothing},
        RefusalCase{EntrySetup::Lop,
                    {"-s", "defaultpwd", "-f", "key"},
                    1,
                    "kelvor: -s defaultpwd and -f key are two actions; give one\n",
                    Reached::Nothing},
        // A -X or -N field that does not read is named; nothing is sent.
        RefusalCase{EntrySetup::Can,
                    {"-X", "1 1040 zz 09 02 00 01 00"},
                    1,
                    std::string("kelvor: -X: <cmd>: 'zz' is not a hexadecimal number from 0 to ffffffff\n") +
                        HalTest::kCanCmdUsage,
                    Reached::Nothing},
        RefusalCase{
            EntrySetup::Can,
            {"-N", "1 1040 09 0q"},
            1,
            std::string("kelvor: -N: <byte1>: '0q' is not a hexadecimal number from 0 to ffffffff\n") +
                HalTest::kCanCmdUsage,
            Reached::Nothing},
        // Daemons missing or silent, named.
        RefusalCase{EntrySetup::Neither, {"-v"}, 255, kNeither, Reached::Nothing},
        RefusalCase{EntrySetup::Neither, {"-b", "2", "-r"}, 255, kNeither, Reached::Nothing},
        RefusalCase{EntrySetup::CanSilent,
                    {"-b", "2", "-r"},
                    255,
                    "unable to obtain slot (len:0)\n"
                    "error: unable to obtain slot over CAN : no answer from the CAN-bus daemon at "
                    "$ROOT/var/run/moridsvr\n",
                    Reached::NoBladeCommand},
        RefusalCase{EntrySetup::CanNotRunning,
                    {"-b", "2", "-r"},
                    255,
                    "error: unable to obtain slot over CAN : no answer from the CAN-bus daemon at "
                    "$ROOT/var/run/moridsvr\n",
                    Reached::Nothing},
        RefusalCase{
            EntrySetup::LopSilent,
            {"-b", "2", "-p", "0"},
            255,
            "error: unable to obtain slot from LOP : no answer from the lights-out-processor daemon at "
            "$ROOT/var/run/trelldsvr\n",
            Reached::NoBladeCommand},
        // The socket's own account is for the debug output.
        RefusalCase{
            EntrySetup::LopSilent,
            {"-d", "-b", "2", "-r"},
            255,
            "kelvor: debug: No LopCmd reply match found for action=0x1 obj_id=0x66 subobj=0x0 slot=0xff\n"
            "error: unable to obtain slot from LOP : no answer from the lights-out-processor daemon at "
            "$ROOT/var/run/trelldsvr\n",
            Reached::NoBladeCommand},
        // An update that reached none of its PICs, or found no image for
        // them.
        RefusalCase{EntrySetup::Can,
                    {"-u", "hostpic"},
                    255,
                    "kelvor: -u hostpic (local): nothing answered, nothing was updated\n",
                    Reached::NoBladeCommand},
        RefusalCase{
            EntrySetup::Can,
            {"-b", "3", "-u", "hostpic"},
            255,
            "kelvor: -u hostpic (slot 3): no image found in $ROOT/usr/firmware, nothing was updated\n",
            Reached::NoBladeCommand,
            {{3, "No image found."}}}));

}  // namespace
