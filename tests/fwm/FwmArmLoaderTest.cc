// The ARM boards' FPGA loader: its ports found through sysfs, the reset line
// of its USB-serial bridge, and the check of its firmware with the simulated
// loader on a pty and the programming tool through the command recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FwmSimKit.h"
#include "PortTrace.h"
#include "base/SbGpio.h"

namespace {

using HalSim::SimArmLoader;
using HalTest::linkTty;
using HalTest::usbTtyLink;
using LoaderTexts = std::vector<std::string>;

// The ports of each board as the hardware places them.
struct BoardPorts {
    FWM_ARM_BOARD_T board;
    // Position of the controller's name, counting non-empty path components from the start of the
    // link; board 3's value of 6 is what the ttyLinkMatch cases below pass as well.
    int depth;
    char const* acmController;
    int acmPort;
    char const* usbController;
    int usbPort;
};
// Board 7 has no row, and several boards share values: boards 1 and 4 have identical rows, as do
// boards 2 and 5, so only the board number tells those rows apart.
const BoardPorts kBoardPorts[] = {
    {1, 7, "0000:02:0d.0", 1, "0000:02:0d.0", 2}, {2, 7, "0000:02:0d.1", 2, "0000:02:0d.1", 1},
    {3, 6, "0000:00:1d.3", 2, "0000:00:1d.3", 1}, {4, 7, "0000:02:0d.0", 1, "0000:02:0d.0", 2},
    {5, 7, "0000:02:0d.1", 2, "0000:02:0d.1", 1}, {6, 7, "0000:02:0e.1", 1, "0000:02:0e.0", 2},
    {8, 6, "0000:00:1a.1", 1, "0000:00:1a.0", 2}, {9, 6, "0000:00:1a.0", 1, "0000:00:1a.0", 2},
};

// Linear search of kBoardPorts by board number; a board with no row, such as 7, gets board 1's row
// instead of a failure, so callers must pass a listed board to get its own ports.
BoardPorts const& portsOf(FWM_ARM_BOARD_T board) {
    for (BoardPorts const& b : kBoardPorts) {
        if (b.board == board) {
            return b;
        }
    }
    return kBoardPorts[0];
}

class FwmArmNodeTest : public HalTest::FwmFixture {
protected:
    // Deletes the whole tty class directory under the fixture root so a case starts with no
    // entries; with the directory gone the listing itself fails, which the walk test relies on.
    void clearTtys() { std::filesystem::remove_all(root.file(FWM_TTY_CLASS_DIR)); }
    // The board's two ports as "<tty>" entries, among others that are not.
    void linkBoard(BoardPorts const& b, std::string const& acm, std::string const& usb) {
        // The ACM port goes on bus 2 and the programming port on bus 3, each at the controller and
        // hub port of the board's row.
        linkTty(root, acm, usbTtyLink(b.depth, b.acmController, 2, b.acmPort));
        linkTty(root, usb, usbTtyLink(b.depth, b.usbController, 3, b.usbPort));
    }
};

// Each board must pick its own two entries out among decoys; the number returned is the suffix of
// the matching name, 4 from ttyACM4 and 2 from ttyUSB2.
TEST_F(FwmArmNodeTest, EachBoardFindsItsTwoPorts) {
    for (BoardPorts const& b : kBoardPorts) {
        SCOPED_TRACE(b.board);
        clearTtys();
        linkBoard(b, "ttyACM4", "ttyUSB2");
        // The right controller on another hub port; another controller.
        linkTty(root, "ttyACM5", usbTtyLink(b.depth, b.acmController, 2, b.acmPort + 2));
        linkTty(root, "ttyUSB3", usbTtyLink(b.depth, "0000:05:00.0", 3, b.usbPort));
        // A name of another kind with the right link.
        linkTty(root, "ttyS0", usbTtyLink(b.depth, b.acmController, 2, b.acmPort));
        // ttyS0 sorts after every ttyACM name and carries the exact ACM link, yet 4 comes back, so
        // the kind of name counts as well as its link; ttyACM5 and ttyUSB3 miss on hub port and
        // controller.
        EXPECT_EQ(get_acm_device_node(b.board), 4);
        EXPECT_EQ(get_arm_fpga_device_node(b.board), 2);
    }
    // The board without a controller of its own never finds one.
    clearTtys();
    linkTty(root, "ttyACM0", usbTtyLink(7, "ulvareth_brd", 2, 1));
    linkTty(root, "ttyUSB0", "../../../devices/pci0000:00/0000:00:1e.0/ulvareth_brd/usb2/2--1/2--1:1.0");
    EXPECT_EQ(get_acm_device_node(7), -1);
    EXPECT_EQ(get_arm_fpga_device_node(7), -1);
}

// Board 3's links in literal form: both sit on usb2, and the FPGA port is told from the ACM port
// only by the hub port, 2-1 against 2-2, matching usbPort 1 and acmPort 2 of its row.
TEST_F(FwmArmNodeTest, TheLinkFormAndWhatIsLogged) {
    linkTty(root, "ttyUSB0", "../../../devices/pci0000:00/0000:00:1d.3/usb2/2-1/2-1:1.0");
    linkTty(root, "ttyACM0", "../../../devices/pci0000:00/0000:00:1d.3/usb2/2-2/2-2:1.0");
    HalTest::StdoutCapture out;
    EXPECT_EQ(get_arm_fpga_device_node(3), 0);
    EXPECT_EQ(get_acm_device_node(3), 0);
    // Only the ACM lookup also prints to stdout; both lookups log at info level, in the order they
    // were called.
    EXPECT_EQ(out.text(), "Found ACM node 0 for ARM board 3 (ARM_BOARD_PENDRAX2).\n");
    EXPECT_EQ(log.at(FWM_LOG_INFO),
              (LoaderTexts{"Found FPGA device node 0 for ARM board 3 (ARM_BOARD_PENDRAX2)",
                           "Found ACM node 0 for ARM board 3 (ARM_BOARD_PENDRAX2)."}));

    log.clear();
    // Boards 0 and 10 are rejected: each lookup returns -1 and logs its own error naming the
    // board, giving four lines in call order.
    for (FWM_ARM_BOARD_T board : {0, 10}) {
        EXPECT_EQ(get_acm_device_node(board), -1);
        EXPECT_EQ(get_arm_fpga_device_node(board), -1);
    }
    EXPECT_EQ(log.at(FWM_LOG_ERR), (LoaderTexts{"get_acm_device_node: invalid board 0\n",
                                                "get_arm_fpga_device_node: invalid board 0\n",
                                                "get_acm_device_node: invalid board 10\n",
                                                "get_arm_fpga_device_node: invalid board 10\n"}));
    log.clear();
    // Board 8's programming port is on controller 0000:00:1a.0, which none of the remaining board
    // 3 entries name, so the lookup fails with that controller in the error.
    EXPECT_EQ(get_arm_fpga_device_node(8), -1);
    EXPECT_EQ(log.at(FWM_LOG_ERR),
              LoaderTexts{"No instance match FPGA device 0000:00:1a.0 for board 8 (ARM_BOARD_MIBREL)\n"});
}

// Board 3's ports are linked twice under different names; the result is the number of whichever
// entry the walk visits first.
TEST_F(FwmArmNodeTest, TheWalkGoesFromTheLastNameAndAShortLinkEndsIt) {
    BoardPorts const& b = portsOf(3);
    linkBoard(b, "ttyACM10", "ttyUSB0");
    linkBoard(b, "ttyACM2", "ttyUSB1");
    // Names sort as text: ttyACM2 comes after ttyACM10.
    EXPECT_EQ(get_acm_device_node(3), 2);
    // An entry without its link, or with an empty one, is passed over.
    std::filesystem::create_directories(root.file(FWM_TTY_CLASS_DIR "/ttyACM3"));
    // ttyACM3 is a plain directory with no link and sorts after ttyACM2, so it is visited first
    // and passed over, leaving 2 as the answer.
    EXPECT_EQ(get_acm_device_node(3), 2);
    // A link that ends at the controller has no USB bus: the walk stops
    // there, before the match further on.
    linkTty(root, "ttyUSB9", "../../../devices/pci0000:00/0000:00:1d.3");
    // ttyUSB9 sorts after ttyUSB0 and ttyUSB1, so its controller-only link is seen first and ends
    // the walk with -1 although both later entries would match.
    EXPECT_EQ(get_arm_fpga_device_node(3), -1);
    // Without the class directory: the listing's error.
    log.clear();
    clearTtys();
    // With the directory gone the lookup returns -1 and logs the listing's error with the ENOENT
    // text.
    EXPECT_EQ(get_acm_device_node(3), -1);
    EXPECT_EQ(log.plain(FWM_LOG_ERR),
              LoaderTexts{"get_acm_device_node - scanddir error: No such file or directory"});
}

// ttyLinkMatch looks for the controller at the given component position and the hub port two
// components after it, answering Match, Skip to try the next entry, or EndSearch to stop the walk.
TEST(FwmTtyLinkTest, ComponentsCountWithoutEmptyOnes) {
    using Hal::Fwm::TtyLink;
    struct Case {
        std::string link;
        int port;
        TtyLink seen;
    };
    // Repeated slashes make no difference; a link that stops at the controller or one component
    // before it ends the search, while one stopping at the bus, with a port component starting
    // with x, or with four or fewer components is skipped.
    Case const cases[] = {
        {"../../../devices/pci0000:00/0000:00:1d.3/usb2/2-1/2-1:1.0", 1, TtyLink::Match},
        {"..//../..///devices/pci0000:00/0000:00:1d.3//usb2/2-1", 1, TtyLink::Match},
        {"../../../devices/pci0000:00/0000:00:1d.3/usb2/2-1/2-1:1.0", 2, TtyLink::Skip},
        {"../../../devices/pci0000:00/0000:00:1d.30/usb2/2-1", 1, TtyLink::Match},
        {"../../../devices/pci0000:00/0000:00:1d.2/usb2/2-1", 1, TtyLink::Skip},
        {"../../../devices/pci0000:00/0000:00:1d.3/usb2", 1, TtyLink::Skip},
        {"../../../devices/pci0000:00/0000:00:1d.3/usb2/x-1", 1, TtyLink::Skip},
        {"../../../devices/pci0000:00/0000:00:1d.3", 1, TtyLink::EndSearch},
        {"../../../devices/pci0000:00", 1, TtyLink::EndSearch},
        {"../../../devices", 1, TtyLink::Skip},
        {"", 1, TtyLink::Skip},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(Hal::Fwm::ttyLinkMatch(c.link.data(), c.link.size(), 6, "0000:00:1d.3", c.port), c.seen);
    }
    // Only the bytes given count.
    std::string const cut = "../../../devices/pci0000:00/0000:00:1d.3/usb2/2-1/2-1:1.0";
    // The length given stops just before /usb2, so the call sees a link ending at the controller
    // and returns EndSearch; bytes past that length are not treated as part of the link.
    EXPECT_EQ(Hal::Fwm::ttyLinkMatch(cut.data(), cut.find("/usb2"), 6, "0000:00:1d.3", 1),
              TtyLink::EndSearch);
}

// Simulated port space for tiusb_reset: a 32-bit register at 0x50C and a two-port index and data
// bank at the power-management index port, seen as cd6 and cd7 in the trace, whose register 0x45
// starts as 0xA9.
class FwmBridgeResetTest : public HalTest::FwmFixture {
protected:
    FwmBridgeResetTest() {
        hw.sim().ports().plug(0x50C, 4, level50c);
        hw.sim().ports().plug(Hal::Hw::kSbPmIndexPort, 2, pm);
        pm->setReg(0x45, 0xA9);
    }
    // Port accesses since the last clearTrace as text: the address, then > for a value read or <
    // for a value written, then the value in hex.
    std::vector<std::string> ops() { return HalTest::portOps(hw.sim().ports()); }

    Hal::Time::ScopedFakeSource clock;
    Hal::Hw::ScopedSimBackend hw;
    std::shared_ptr<Hal::Hw::SimDwordReg> level50c = std::make_shared<Hal::Hw::SimDwordReg>(0x50C);
    std::shared_ptr<Hal::Hw::SimCmosBank> pm =
        std::make_shared<Hal::Hw::SimCmosBank>(Hal::Hw::kSbPmIndexPort);
};

// Three kinds of line: board 3 flips bit 7 of the register at 0x48C, board 8 bit 20 of 0x50C, and
// boards 1, 5 and 7 go through power-management register 0x45.
TEST_F(FwmBridgeResetTest, EachBoardDrivesItsLine) {
    struct Case {
        FWM_ARM_BOARD_T board;
        int state;
        std::vector<std::string> ops;
    };
    Case const cases[] = {
        {3, 1, {"48c>00000000", "48c<00000080"}},
        {3, 0, {"48c>000000ff", "48c<0000007f"}},
        {8, 1, {"50c>00000000", "50c<00100000"}},
        // Line 6 high: (0xA9 & 0x81) | 6 << 1 | 0x40, then the strobe.
        {1, 1, {"cd6<45", "cd7>a9", "cd7<cd", "cd7<ed"}},
        {5, 0, {"cd6<45", "cd7>a9", "cd7<8b", "cd7<ab"}},
        {7, 1, {"cd6<45", "cd7>a9", "cd7<c1", "cd7<e1"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.board * 10 + c.state);
        // Each register starts opposite the wanted state, so the written value proves the bit
        // changed: state 0 begins from 0xFF and clears bit 7, giving 0x7F.
        hw.sim().board().gpioLevel->set(c.state == 0 ? 0xFF : 0);
        level50c->set(0);
        pm->setReg(0x45, 0xA9);
        hw.sim().ports().clearTrace();
        Hal::Time::Duration const before = clock.fake().slept();
        // A power-management write keeps bits 0 and 7 of 0xA9, puts the line in bits 1 to 3 and
        // the state in bit 6, then adds bit 5: board 5 low gives 0x81 | 5 << 1 = 0x8B then 0xAB,
        // board 7 high gives 0x81 | 0x40 = 0xC1 then 0xE1.
        EXPECT_EQ(tiusb_reset(c.board, c.state), 0);
        EXPECT_EQ(ops(), c.ops);
        // Only the power-management path sleeps, 150 ms per call; the register paths do not sleep
        // at all.
        bool const pmLine = c.ops[0] == "cd6<45";
        EXPECT_EQ(clock.fake().slept() - before, std::chrono::milliseconds(pmLine ? 150 : 0));
    }
    // After the calls the I/O privilege level stands at 3, and no log line of any level was
    // written.
    EXPECT_EQ(hw.sim().ports().privilegeLevel(), 3);
    EXPECT_TRUE(log.all().empty());
}

// Every refusal leaves the port trace empty: a denied privilege request, state 2 and board 9
// return -1 with an error, while boards 0 and 10 return 0 with no error.
TEST_F(FwmBridgeResetTest, RefusalsTouchNoPort) {
    struct Case {
        char const* name;
        FWM_ARM_BOARD_T board;
        int state;
        int ioplErr;
        int result;
        LoaderTexts errors;
    };
    Case const cases[] = {
        {"no privilege", 3, 1, EPERM, -1, {"Could not set I/O privilege level to 3\n"}},
        {"bad state", 3, 2, 0, -1, {"invalid state for tiusb_reset: 2.\n"}},
        // The line table ends at board 8: a board 9 bridge has no line known.
        {"board 9", 9, 1, 0, -1, {"No TI TUSB3410 reset line known for board 9.\n"}},
        {"board 0", 0, 1, 0, 0, {}},
        {"board 10", 10, 0, 0, 0, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        hw.sim().ports().refuseIopl(c.ioplErr);
        hw.sim().ports().clearTrace();
        EXPECT_EQ(tiusb_reset(c.board, c.state), c.result);
        EXPECT_TRUE(ops().empty());
        EXPECT_EQ(log.at(FWM_LOG_ERR), c.errors);
    }
}

// A recorder that also notes the bridge's reset bit of board 3 each time the
// programming tool runs.
class ResetBitAtRun : public Hal::Cmd::RecordingRunner {
public:
    // Keeps a reference to the simulated register, which must outlive the runner; the fixture
    // meets this by declaring hw before runs.
    explicit ResetBitAtRun(Hal::Hw::SimDwordReg& level) : m_level(level) {}
    int fork(std::string const& cmd, std::string& output) override {
        // Bit 7 is sampled before the command is recorded; 1 means the bridge was out of reset
        // while the tool ran.
        bits.push_back((m_level.value() >> 7) & 1);
        return RecordingRunner::fork(cmd, output);
    }
    std::vector<unsigned> bits;

private:
    Hal::Hw::SimDwordReg& m_level;
};

// Board 3 by default, a pty-backed simulated loader, the tool's runs recorded, and a 1.02 image on
// disk; kRun is the exact command expected for that image on ttyUSB0.
class FwmArmCheckTest : public HalTest::FwmFixture {
protected:
    static constexpr char const* kImage = FWM_FIRMWARE_DIR "/arm-fpga-loader_v1.02.hex";
    static constexpr char const* kRun =
        "lpc21isp -control -boost /usr/firmware/arm-fpga-loader_v1.02.hex "
        "/dev/ttyUSB0 19200 1200";

    // Without a pty every test of this fixture is skipped before anything is installed.
    void SetUp() override {
        if (!arm.start()) {
            GTEST_SKIP() << "no pty on this machine";
        }
        // Installs runs as the global command runner; TearDown puts the fixture's own recorder
        // back so the global does not point at this member once it is destroyed.
        Hal::Cmd::setRunner(&runs);
        // The image holds only an Intel HEX end-of-file record, so the 1.02 the check reports
        // comes from the file name.
        put(kImage, ":00000001FF\n");
        // Bit 7 cleared means the bridge starts in reset, so a release during recovery shows up in
        // runs.bits.
        hw.sim().board().gpioLevel->set(0);
    }
    void TearDown() override { Hal::Cmd::setRunner(&cmd.rec()); }

    // The ports of board 3 in sysfs; the loader's own only when `acm`.
    void linkPorts(FWM_ARM_BOARD_T board, bool acm = true) {
        // A board with no row gets board 1's ports here, as portsOf falls back.
        BoardPorts const& b = portsOf(board);
        if (acm) {
            linkTty(root, "ttyACM0", usbTtyLink(b.depth, b.acmController, 2, b.acmPort));
        }
        linkTty(root, "ttyUSB0", usbTtyLink(b.depth, b.usbController, 3, b.usbPort));
    }
    // Returns the check's result, 1 on success and 0 on failure in these tests, and lets it
    // overwrite reboot.
    int check(FWM_ARM_BOARD_T board = 3) { return fwm_check_arm_fpga_loader_ver(board, log.fn(), &reboot); }

    Hal::Time::ScopedFakeSource clock;
    Hal::Hw::ScopedSimBackend hw;
    HalTest::FwmArmRig arm;
    // Declared after hw so the reference into hw's simulated board binds to a constructed object;
    // members are built in declaration order.
    ResetBitAtRun runs{*hw.sim().board().gpioLevel};
    // Starts at 7 so each test can see that the check wrote 0 or 1.
    uint32_t reboot = 7;
};

// The simulated loader reports the disk version, so nothing is programmed and reboot is cleared to
// 0.
TEST_F(FwmArmCheckTest, ALoaderAtTheDiskVersionNeedsNothing) {
    linkPorts(3);
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(reboot, 0u);
    EXPECT_TRUE(runs.commands().empty());
    EXPECT_EQ(
        log.at(FWM_LOG_INFO),
        (LoaderTexts{
            ">>>********** FPGA Loader ARM_BOARD_PENDRAX2 **********>>>",
            "Disk ARM FPGA Loader Firmware:\npath /usr/firmware/arm-fpga-loader_v1.02.hex version: 1.02",
            "Found ACM node 0 for ARM board 3 (ARM_BOARD_PENDRAX2).",
            "Current ARM FPGA Loader Firmware version: 1.02",
            "ARM FPGA Loader Firmware version is current. No upgrade is needed.",
            "<<<********** FPGA Loader ARM_BOARD_PENDRAX2 **********<<<\n"}));
    EXPECT_EQ(log.at(FWM_LOG_ALERT), LoaderTexts{""});
    EXPECT_EQ(Hal::Fwm::serialDescriptor(), 0);
}

TEST_F(FwmArmCheckTest, AnOlderLoaderIsProgrammedWithoutAReboot) {
    linkPorts(3);
    // The first value is the version the loader reports, 1.01 here, older than the 1.02 image, so
    // the tool runs once; the ACM port was reachable, so no reboot is asked for.
    arm.loader.setVersions(0x0101, 0x0100);
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(runs.commands(), LoaderTexts{kRun});
    EXPECT_EQ(reboot, 0u);
    EXPECT_TRUE(log.has(FWM_LOG_NOTICE, "FPGA Loader upgrade successful to v1.02"));
    EXPECT_FALSE(log.has("Rebooting to reload QBRX"));
    EXPECT_EQ(
        log.at(FWM_LOG_CRIT),
        LoaderTexts{"ARM FPGA Loader Firmware Upgrade needed on ARM_BOARD_PENDRAX2. DO NOT POWER DOWN"});
    EXPECT_EQ(log.at(FWM_LOG_PROMPT),
              LoaderTexts{"Updating FPGA loader firmware on ARM_BOARD_PENDRAX2... DO NOT INTERRUPT"});
    EXPECT_EQ(log.at(FWM_LOG_ALERT),
              (LoaderTexts{"Updating FPGA loader firmware on ARM_BOARD_PENDRAX2... DO NOT INTERRUPT", ""}));
}

TEST_F(FwmArmCheckTest, AnUnreachableLoaderIsRecoveredThenAFailureQuarantined) {
    // No ACM entry: the loader's version cannot be read, so the check programs the disk image
    // anyway and asks for a reboot.
    linkPorts(3, false);
    Hal::Time::Duration const before = clock.fake().slept();
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(runs.commands(), LoaderTexts{kRun});
    // Released for the run, back into reset after it.
    EXPECT_EQ(runs.bits, std::vector<unsigned>{1});
    EXPECT_EQ(hw.sim().board().gpioLevel->value() & 0x80, 0u);
    EXPECT_EQ(reboot, 1u);
    EXPECT_TRUE(log.has(FWM_LOG_NOTICE, "Rebooting to reload QBRX"));
    EXPECT_EQ(log.at(FWM_LOG_ERR), (LoaderTexts{"Can not find ACM device node for ARM board 3.",
                                                "Attempting recovery to disk version."}));
    // The driver's 5 s and the 2 s after the run.
    EXPECT_EQ(clock.fake().slept() - before, std::chrono::seconds(7));

    // The tool fails: the version goes into quarantine and the check fails.
    log.clear();
    runs.clear();
    // The tool exits 1 from here on.
    runs.setResult(1);
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(runs.commands(), LoaderTexts{kRun});
    EXPECT_EQ(hw.sim().board().gpioLevel->value() & 0x80, 0u);
    EXPECT_EQ(reboot, 0u);
    // The quarantine file begins with the version digits without the dot, 102 for 1.02.
    EXPECT_EQ(read(FWM_STATE_DIR "/loader_quarantine").substr(0, 3), "102");
    EXPECT_EQ(log.at(FWM_LOG_CRIT),
              (LoaderTexts{"ARM FPGA Loader Firmware Upgrade needed on ARM_BOARD_PENDRAX2. DO NOT POWER DOWN",
                           "FPGA Loader upgrade failed. check /var/log/pexa for errors",
                           "Putting Loader version 1.02 in quarantine."}));

    // Next time nothing is run.
    log.clear();
    runs.clear();
    // With 102 in quarantine the recovery stops before any run.
    EXPECT_EQ(check(), 0);
    EXPECT_TRUE(runs.commands().empty());
    EXPECT_EQ(
        log.at(FWM_LOG_CRIT),
        (LoaderTexts{"FPGA Loader Version 1.02 is in quarantine. (Remove /shared/fwmgr/loader_quarantine to "
                     "retry FPGA Loader update)",
                     "FPGA Loader Update aborted."}));
}

TEST_F(FwmArmCheckTest, AQuarantinedRecoveryEndsWithWhatTheOpenGave) {
    // Quarantine holds 102 before any case, so each case ends in the abort; setup steps
    // accumulate, and the second case's links remain in the third.
    put(FWM_STATE_DIR "/loader_quarantine", "102\n");
    struct Case {
        char const* name;
        std::function<void()> setUp;
        int result;
        std::string error;
    };
    Case const cases[] = {
        {"no port", [] {}, 0, "Can not find ACM device node for ARM board 3."},
        {"port gone",
         [&] {
             linkPorts(3);
             arm.loader.stop();
         },
         0, "Can not open /dev/ttyACM0 to check ARM FPGA Loader version."},
        {"nothing identified",
         [&] {
             linkPorts(3);
             // ASSERT_TRUE inside the lambda returns only from the lambda, so check() still runs
             // if the restart fails.
             ASSERT_TRUE(arm.loader.start());
             arm.loader.setIdentity("MODEM");
         },
         1, "No ARM FPGA Loader identified on the box."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.setUp();
        EXPECT_EQ(check(), c.result);
        EXPECT_TRUE(log.has(FWM_LOG_ERR, c.error));
        EXPECT_TRUE(log.has(FWM_LOG_CRIT, "FPGA Loader Update aborted."));
        EXPECT_TRUE(runs.commands().empty());
        EXPECT_EQ(Hal::Fwm::serialDescriptor(), 0);
    }
}

TEST_F(FwmArmCheckTest, BridgesWithoutAResetLineAreLeftAlone) {
    // Each board gets a fresh tty directory and one run of the tool over the older 1.00 loader,
    // with no port access and nothing logged about a reset line.
    arm.loader.setVersions(0x0100, 0x0100);
    for (FWM_ARM_BOARD_T board : {2, 5, 6}) {
        SCOPED_TRACE(board);
        std::filesystem::remove_all(root.file(FWM_TTY_CLASS_DIR));
        linkPorts(board);
        runs.clear();
        log.clear();
        hw.sim().ports().clearTrace();
        EXPECT_EQ(check(board), 1);
        EXPECT_EQ(runs.commands().size(), 1u);
        EXPECT_TRUE(HalTest::portOps(hw.sim().ports()).empty());
        EXPECT_FALSE(log.has("TI TUSB3410"));
    }
}

// The cases run in order on one fixture and build on each other: the image the second case removes
// is still gone in the third.
TEST_F(FwmArmCheckTest, WhatEndsTheCheckEarly) {
    linkPorts(3);
    arm.loader.setVersions(0x0100, 0x0100);
    struct Case {
        char const* name;
        std::function<void()> setUp;
        FWM_LOG_T level;
        std::string line;
    };
    Case const cases[] = {
        {"no-upgrade marker", [&] { put(FWM_NOUPGRADE_PATH); }, FWM_LOG_INFO,
         "/shared/fwmgr/noupgrade found. Skipping FPGA Loader. Delete this file to enable fw check."},
        {"no image",
         [&] {
             std::filesystem::remove(root.file(FWM_NOUPGRADE_PATH));
             std::filesystem::remove(root.file(kImage));
         },
         FWM_LOG_ERR, "No ARM FPGA Loader image found."},
        {"no state directory",
         [&] {
             std::filesystem::remove_all(root.file(FWM_STATE_DIR));
             // A plain file now stands at the state directory's path, so creating the directory
             // fails with EEXIST, whose text ends the error.
             put(FWM_STATE_DIR);
         },
         FWM_LOG_ERR,
         "fwm_check_arm_fpga_loader_ver - Unable to create mgmt dir /shared/fwmgr - File exists"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.setUp();
        EXPECT_EQ(check(), 0);
        EXPECT_TRUE(runs.commands().empty());
        LoaderTexts const lines = log.plain(c.level);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    }
}

// Only board 3's ACM port is linked and no programming port: the check fails before the tool runs
// and bit 7 stays set, the bridge left out of reset.
TEST_F(FwmArmCheckTest, NoProgrammingPortLeavesTheBridgeReleased) {
    linkTty(root, "ttyACM0", usbTtyLink(6, "0000:00:1d.3", 2, 2));
    arm.loader.setVersions(0x0100, 0x0100);
    EXPECT_EQ(check(), 0);
    EXPECT_TRUE(runs.commands().empty());
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "ARM FPGA Loader USB instance not found."));
    EXPECT_EQ(hw.sim().board().gpioLevel->value() & 0x80, 0x80u);
}

TEST_F(FwmArmCheckTest, ImagesOfOtherBoardsAndOddNames) {
    // Board 8 names its images otherwise and drives bit 20 of 0x50C.
    auto level = std::make_shared<Hal::Hw::SimDwordReg>(0x50C);
    hw.sim().ports().plug(0x50C, 4, level);
    put(FWM_FIRMWARE_DIR "/mibrel-fpga-loader-1.05.hex", ":00000001FF\n");
    // Board 8 has no ACM link and goes through recovery with its own image name; its line ends
    // cleared to 0 after four port accesses.
    linkPorts(8, false);
    EXPECT_EQ(check(8), 1);
    EXPECT_EQ(runs.commands(),
              LoaderTexts{"lpc21isp -control -boost /usr/firmware/mibrel-fpga-loader-1.05.hex "
                          "/dev/ttyUSB0 19200 1200"});
    EXPECT_EQ(level->value(), 0u);
    EXPECT_TRUE(HalTest::portOps(hw.sim().ports()).size() == 4);

    // A name a shell would split goes to the tool as one word.
    runs.clear();
    // A 1.03 image added beside the 1.02 one is the one chosen; its space and semicolon arrive
    // single-quoted as one argument.
    put(FWM_FIRMWARE_DIR "/arm-fpga-loader_v1.03 new;x.hex", ":00000001FF\n");
    std::filesystem::remove_all(root.file(FWM_TTY_CLASS_DIR));
    linkPorts(3, false);
    EXPECT_EQ(check(3), 1);
    EXPECT_EQ(runs.commands(),
              LoaderTexts{"lpc21isp -control -boost '/usr/firmware/arm-fpga-loader_v1.03 new;x.hex' "
                          "/dev/ttyUSB0 19200 1200"});
}

TEST_F(FwmArmCheckTest, TheLoaderVersionForTheLoaderServices) {
    linkPorts(3);
    arm.loader.setVersions(0x0207, 0x0100);
    uint16_t version = 0xFFFF;
    // Stores the version the loader reports, 0x0207 here, and 0 when nothing answers as the loader
    // or the board, like 7, has no ports.
    fwm_get_arm_fpga_loader_info(3, log.fn(), &version);
    EXPECT_EQ(version, 0x0207);
    EXPECT_EQ(Hal::Fwm::serialDescriptor(), 0);

    arm.loader.setIdentity("MODEM");
    version = 0xFFFF;
    fwm_get_arm_fpga_loader_info(3, log.fn(), &version);
    EXPECT_EQ(version, 0);

    log.clear();
    version = 0xFFFF;
    fwm_get_arm_fpga_loader_info(7, nullptr, &version);
    EXPECT_EQ(version, 0);
    EXPECT_TRUE(log.all().empty());  // no log function installed any more
    EXPECT_EQ(lib_ext_log, nullptr);
}

}  // namespace
