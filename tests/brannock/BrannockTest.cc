// brannock's options, texts and the state calls of every board, its entry
// run in a forked child with a recording firmware manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BrannockKit.h"
#include "DaemonFixture.h"
#include "FwmFixture.h"
#include "GoldenFile.h"
#include "NetNs.h"
#include "SimArmLoader.h"
#include "SimFpgaFlash.h"
#include "SimLopAgent.h"
#include "TestFiles.h"
#include "TtyLinks.h"
#include "fwm/fwm_lib.h"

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
        int status;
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
    std::string const invalid = "Invalid board type nosuch. Board not selected.\n" + list;
    std::vector<Case> const cases = {
        {{"-b", "nosuch"}, invalid, "brannock: -b: 'nosuch' is not a board type\n", 0, 1},
        {{"-d"}, "Option -d not required.\n", "", 0, 0},
        {{"-d", "-b", "K385"}, "Option -d not required.\nSelected board type K385.\n", "", 3, 0},
        {{"-x"}, usage, "brannock: invalid option -- 'x'\n", 0, 1},
        {{"-b"}, usage, "brannock: option requires an argument -- 'b'\n", 0, 1},
        {{"-?"}, usage, "", 0, 0},
        {{"-?", "extra"}, usage, "brannock: 'extra' is not an option (brannock -b boardtype)\n", 0, 1},
        {{"plain"}, "", "brannock: 'plain' is not an option (brannock -b boardtype)\n", 0, 1},
        {{"-b", "K586", "extra"},
         "Selected board type K586.\n",
         "brannock: 'extra' is not an option (brannock -b boardtype)\n",
         0,
         1},
        // A later unknown board is refused like a first one.
        {{"-b", "K586", "-b", "nosuch"},
         "Selected board type K586.\n" + invalid,
         "brannock: -b: 'nosuch' is not a board type\n",
         0,
         1},
        {{"-b", "K586", "-b", "K651"}, "Selected board type K586.\nSelected board type K651.\n", "", 2, 0},
    };
    for (Case const& c : cases) {
        HalTest::ProgramResult const r = entry(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(fwm.calls().size(), c.calls) << c.args[0];
        EXPECT_EQ(r.status, c.status) << c.args[0];
    }
    entry({"-d", "-b", "K385"});
    EXPECT_EQ(fwm.calls(), (std::vector<std::string>{"print_state 5 3 0 2 /usr/firmware 9",
                                                     "print_state 7 3 1 2 /usr/firmware/qbrxe2_ostravin 9",
                                                     "print_state 7 1 2 1 /usr/firmware/qbrxe2_ostravin 9"}));
}

// A device the manager cannot reach fails the run; standard error says once
// what is missing, or which transport failed, and the next device is still
// shown.
TEST_F(BrannockTest, UnreachedDevicesAreNamedOnceAndFailTheRun) {
    fwm.closedTransports = {FWM_TRANSPORT_SERIAL, FWM_TRANSPORT_LOP};
    fwm.missingTransports[FWM_TRANSPORT_SERIAL] =
        "no ARM FPGA loader node (/dev/ttyACM*) for ARM_BOARD_KIVRANO";
    HalTest::ProgramResult const kivrano = entry({"-b", "M637"});
    EXPECT_EQ(kivrano.status, 255);
    EXPECT_EQ(kivrano.err, "brannock: no ARM FPGA loader node (/dev/ttyACM*) for ARM_BOARD_KIVRANO\n");
    EXPECT_EQ(fwm.calls(), (std::vector<std::string>{
                               "print_state 5 3 0 1 /usr/firmware 4", "transport_missing 1 4",
                               "print_state 1 3 1 1 /usr/firmware/kivrano 4", "transport_missing 1 4"}));
    // K385: the lights-out processor (which the manager cannot tell
    // missing) and the serial line.
    HalTest::ProgramResult const k385 = entry({"-b", "K385"});
    EXPECT_EQ(k385.status, 255);
    EXPECT_EQ(k385.err,
              "brannock: could not reach the lights-out processor (TCP 127.2.0.1 port 1042)\n"
              "brannock: no ARM FPGA loader node (/dev/ttyACM*) for ARM_BOARD_KIVRANO\n");
    fwm.closedTransports.clear();
    // A device that takes its transport and does not answer is named, and
    // the devices behind it are left out; the others are still shown: on
    // the lights-out link its one agent serves them all, on the parallel
    // port each position has its loader PIC, on the serial line each ARM
    // board its loader.
    struct Silent {
        char const* board;
        std::pair<int, int> call;  // transport, position
        std::string device;
        std::vector<std::string> calls;
    };
    std::vector<Silent> const silent = {
        {"K385",
         {FWM_TRANSPORT_LOP, 3},
         "the lights-out processor (TCP 127.2.0.1 port 1042)",
         {"print_state 5 3 0 2 /usr/firmware 9", "silent_device 2 9 0", "silent_device 2 9 1",
          "print_state 7 1 2 1 /usr/firmware/qbrxe2_ostravin 9"}},
        {"Q612",
         {FWM_TRANSPORT_PP, 1},
         "the mezzanine FPGA PIC (parallel port /dev/parport0)",
         {"print_state 4 1 0 0 /usr/firmware 0", "silent_device 0 0 0", "silent_device 0 0 1",
          "print_state 4 3 0 0 /usr/firmware 0", "print_state 1 3 1 0 /usr/firmware/virtex4_v1_4xnl 0"}},
        {"K916",
         {FWM_TRANSPORT_SERIAL, 3},
         "the ARM FPGA loader of ARM_BOARD_CALDRIX (/dev/ttyACM0)",
         {"print_state 5 3 0 1 /usr/firmware 1", "silent_device 1 1 0", "silent_device 1 1 1",
          "print_state 5 1 0 1 /usr/firmware 2", "print_state 6 1 1 1 /usr/firmware/KZR 2"}},
    };
    for (Silent const& row : silent) {
        SCOPED_TRACE(row.board);
        fwm.silentDevices = {{row.call, row.device}};
        HalTest::ProgramResult const r = entry({"-b", row.board});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "brannock: " + row.device + " does not answer\n");
        EXPECT_EQ(fwm.calls(), row.calls);
    }
    fwm.silentDevices.clear();
    HalTest::ProgramResult const reached = entry({"-b", "K385"});
    EXPECT_EQ(reached.status, 0);
    EXPECT_EQ(reached.err, "");
}

// The firmware manager the program carries against a lights-out processor
// whose agent takes the connection and never answers (in a private network
// of the test's own, where the agent can have the processor's address): the
// run costs one wait of the link rather than one a request, asks nothing
// more, names the processor and fails. The child's clock is moved on fast,
// so that the wait costs no real time.
TEST_F(BrannockTest, ASilentLightsOutProcessorCostsOneWaitAndFailsTheRun) {
    std::string const why = HalTest::enterPrivateNetwork();
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    HalSim::SimFpgaFlash flash{HalSim::SimFpgaFlash::kQbrx};
    HalSim::SimLopAgent agent(flash);
    ASSERT_TRUE(agent.listening()) << agent.error();
    agent.setSilent(true);
    // The tty class a machine has, where the report looks for loader nodes.
    std::filesystem::create_directories(root.file("/sys/class/tty"));
    HalTest::ChildRecord waited;
    Hal::Time::ScopedFakeSource& childClock = clock;
    HalTest::ProgramResult const r = HalTest::runMainInChild(
        [&](int argc, char** argv) {
            Hal::Time::Duration const start = Hal::Time::now();
            int const status = HalTest::runMovingClock(
                childClock, [&] { return Brannock::brannock_main(argc, argv, HalTools::FwmCalls::real()); },
                std::chrono::seconds(1));
            waited.add(std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(Hal::Time::now() - start).count()));
            return status;
        },
        {"brannock", "-b", "Q665"});
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "brannock: the lights-out processor (TCP 127.2.0.1 port 1042) does not answer\n");
    // The loader's heading and the link's own lines; the FPGA behind the
    // processor is not asked for.
    EXPECT_EQ(r.out.rfind("Selected board type Q665.\nARM (main):\n", 0), 0u) << r.out;
    EXPECT_EQ(HalTest::occurrences(r.out, "No reply within"), 1) << r.out;
    EXPECT_EQ(r.out.find("QBRXE2"), std::string::npos) << r.out;
    ASSERT_EQ(waited.lines().size(), 1u);
    long const seconds = std::stol(waited.lines()[0]);
    EXPECT_GE(seconds, FWM_LOP_REPLY_WAIT_S);
    EXPECT_LT(seconds, 2 * FWM_LOP_REPLY_WAIT_S);
    // One request went out, on one connection.
    EXPECT_TRUE(agent.waitFrames(1));
    EXPECT_EQ(agent.frames().size(), 1u);
    EXPECT_EQ(agent.connections(), 1u);
}

// The built program with the firmware manager it carries: on a root whose
// tty class holds none of the ARM boards' serial nodes neither device of a
// K586 can be reached, and each says so.
TEST_F(BrannockTest, TheProgramNamesTheMissingLoaderNode) {
    root.write("/sys/class/tty/ttyS0/dev", "4:64\n");
    HalTest::ProgramResult const r = brannock({"-b", "k586"});
    EXPECT_TRUE(
        HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "k586_no_serial_nodes.txt"), r.transcript()));
}

// Each command line against what the box holds, with the firmware manager
// the program carries on the simulated port: a refused line reaches no
// device; a device that is not there is named on standard error, and only
// the manager's own line for it ("Unable to access transport") reaches
// standard output. A device that takes its transport and does not answer
// costs one wait (one "No reply within" among the manager's own lines), is
// named and fails the run; no line shows a value of it as read, the devices
// behind it are left out, the others shown.
TEST_F(BrannockTest, EachCommandLineAgainstThePort) {
    enum Box { kPort, kNoPortNode, kPortRefused, kSilentMezzPic, kSilentTrq, kSilentLoader };
    std::string unreachedQ612 = "Selected board type Q612.\n";
    for (int i = 0; i < 5; ++i) {
        unreachedQ612 += "Unable to access transport 0.\n";
    }
    std::string const unreachedK586 =
        "Selected board type K586.\nUnable to access transport 1.\nUnable to access transport 1.\n";
    // What a Q612's devices print on this port: its flashes hold no image,
    // no image lies on disk, the QBRX functions are not on PCI, the TRQ's
    // register holds 1.2.3.4. `shown` false: the PIC did not answer.
    port.setTrqWord(2, 0x01020304);
    auto const pic = [](std::string const& where, bool shown) {
        return "FPGA PIC (" + where + "):\n" +
               (shown ? "   Firmware version: 6.01\n   Boot loader version: 3.02\n"
                      : "Command result: 21 (Bad Length).\n") +
               "   Disk\n      Path: /usr/firmware/\n      Version: 0.00\n";
    };
    auto const fpga = [](std::string const& heading, std::string const& dir, std::string const& reg) {
        return heading + ":\n   Slot 1\n      Mode: active\n      Version: 255.255.255.255\n" +
               "   Slot 2\n      Mode: inactive\n      Version: 255.255.255.255\n" +
               "   Disk\n      Path: " + dir + "\n      Version: 0.0.0.0\n" +
               (reg.empty() ? "" : "   Version register: " + reg + "\n");
    };
    std::string const qbrxMezz = fpga("QBRX (mezzanine)", "/usr/firmware/virtex4_v1_4xnl/", "0.0.0.0");
    std::string const qbrxMain = fpga("QBRX (main)", "/usr/firmware/virtex4_v1_4xnl/", "0.0.0.0");
    std::string const q612 = "Selected board type Q612.\n" + pic("mezzanine", true) + pic("main", true) +
                             qbrxMezz + qbrxMain + fpga("TRQ (mezzanine)", "/usr/firmware/", "1.2.3.4");
    struct Row {
        std::vector<std::string> args;
        Box box;
        int status;
        std::string err;
        std::string out;  // checked where not empty, the manager's fault lines left out
        int waits;        // replies that ran out of their wait on the port
    };
    std::vector<Row> const rows = {
        {{}, kPort, 0, "", brannockUsage(), 0},
        {{"-?"}, kPort, 0, "", brannockUsage(), 0},
        {{"-d"}, kPort, 0, "", "Option -d not required.\n", 0},
        {{"-x"}, kPort, 1, "brannock: invalid option -- 'x'", "", 0},
        {{"-b"}, kPort, 1, "brannock: option requires an argument -- 'b'", "", 0},
        {{"-b", "nosuch"}, kPort, 1, "brannock: -b: 'nosuch' is not a board type", "", 0},
        {{"-b", "Q612", "-b", "nosuch"}, kPort, 1, "brannock: -b: 'nosuch' is not a board type", "", 0},
        {{"extra", "words"}, kPort, 1, "brannock: 'extra' is not an option (brannock -b boardtype)", "", 0},
        {{"-b", "Q612", "extra"},
         kPort,
         1,
         "brannock: 'extra' is not an option (brannock -b boardtype)",
         "",
         0},
        {{"-b", "Q612"}, kPort, 0, "", q612, 0},
        {{"-b", "Q612"}, kNoPortNode, 255, "brannock: no parallel port (/dev/parport0)", unreachedQ612, 0},
        {{"-b", "Q612"}, kPortRefused, 255, "brannock: could not reach the parallel port", unreachedQ612, 0},
        {{"-b", "K586"},
         kPort,
         255,
         "brannock: no ARM FPGA loader node (/dev/ttyACM*) for ARM_BOARD_CALDRIX",
         unreachedK586,
         0},
        {{"-b", "Q612"},
         kSilentMezzPic,
         255,
         "brannock: the mezzanine FPGA PIC (parallel port /dev/parport0) does not answer",
         "Selected board type Q612.\n" + pic("mezzanine", false) + pic("main", true) + qbrxMain,
         1},
        {{"-b", "Q612"},
         kSilentTrq,
         255,
         "brannock: the TRQ FPGA (parallel port /dev/parport0) does not answer",
         "Selected board type Q612.\n" + pic("mezzanine", true) + pic("main", true) + qbrxMezz + qbrxMain +
             fpga("TRQ (mezzanine)", "/usr/firmware/", ""),
         1},
        {{"-b", "K586"},
         kSilentLoader,
         255,
         "brannock: the ARM FPGA loader of ARM_BOARD_CALDRIX (/dev/ttyACM0) does not answer",
         "Selected board type K586.\nFound ACM node 0 for ARM board 1 (ARM_BOARD_CALDRIX).\nARM (main):\n"
         "ARM FPGA device node is /dev/ttyUSB0.\nidentify FPGA Loader on the board...\n"
         "spi_cmd_identify returns error 30.\nNo FPGALoader identified on the box.\n",
         0},
    };
    bool noPty = false;
    for (Row const& row : rows) {
        std::string name;
        for (std::string const& a : row.args) {
            name += " " + a;
        }
        SCOPED_TRACE("brannock" + name + " on box " + std::to_string(row.box));
        // Board 1's loader: its command port on controller 0000:02:0d.0.
        HalSim::SimArmLoader loader{0};
        if (row.box == kNoPortNode) {
            ::unlink(root.file("/dev/parport0").c_str());
        } else if (row.box == kPortRefused) {
            hw.sim().ports().refuseIopl(EPERM);
        } else if (row.box == kSilentMezzPic) {
            mezzPic->setSilent(true);
        } else if (row.box == kSilentTrq) {
            port.queueTrqAnswer({});
        } else if (row.box == kSilentLoader) {
            if (!loader.start()) {
                noPty = true;
                continue;
            }
            loader.setSilent(true);
            HalTest::linkTty(root, "ttyACM0", HalTest::usbTtyLink(7, "0000:02:0d.0", 2, 1));
            HalTest::linkTty(root, "ttyUSB0", HalTest::usbTtyLink(7, "0000:02:0d.0", 2, 2));
        }
        PortSeen seen;
        HalTest::ProgramResult const r = onPort(row.args, seen, row.box == kSilentLoader);
        root.write("/dev/parport0", "");
        hw.sim().ports().refuseIopl(0);
        mezzPic->setSilent(false);
        std::filesystem::remove_all(root.file(FWM_TTY_CLASS_DIR));
        EXPECT_EQ(r.failure, "");
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err, row.err.empty() ? "" : row.err + "\n");
        if (!row.out.empty()) {
            EXPECT_EQ(HalTest::withoutFaultLines(r.out), row.out);
        }
        EXPECT_EQ(HalTest::occurrences(r.out, "No reply within"), row.waits) << r.out;
        if (row.status == 1) {
            EXPECT_TRUE(seen.events.empty());
        }
        bool const silent = row.box == kSilentMezzPic || row.box == kSilentTrq || row.box == kSilentLoader;
        if (row.status != 0 && !silent) {
            EXPECT_EQ(seen.bytesWritten, 0u);
        } else if (row.args == std::vector<std::string>{"-b", "Q612"}) {
            EXPECT_GT(seen.bytesWritten, 0u);
        }
        if (row.box == kSilentLoader) {
            // Its identity, asked twice as for a loader still waking; the
            // FPGA behind it is not asked for.
            EXPECT_TRUE(loader.waitFrames(2));
            EXPECT_EQ(loader.frames().size(), 2u);
        }
    }
    if (noPty) {
        GTEST_SKIP() << "no pty on this machine: the ARM loader's row did not run";
    }
}

}  // namespace
