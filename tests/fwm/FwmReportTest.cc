// The firmware state report as the tool prints it, compared whole with hand-
// written golden files: an FPGA's slots over the parallel port and the
// lights-out link, the FPGA PIC, the ARM FPGA loader behind its bridge and
// behind the lights-out processor; a transport that does not open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "FwmSimKit.h"
#include "GoldenFile.h"
#include "PortTrace.h"

namespace {

using HalSim::SimFpgaFlash;

std::string reportGolden(char const* name) {
    return HalTest::goldenPath(__FILE__, name);
}

// What fwm_print_state prints on standard output; it tells the transport
// unreached exactly when it says so, and `state` (when given) takes what it
// gave.
std::string printedState(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance,
                         FWM_TRANSPORT_T transport, char const* dir, FWM_ARM_BOARD_T board,
                         int* state = nullptr) {
    HalTest::StdoutCapture out;
    int const given = fwm_print_state(kind, position, instance, transport, dir, board);
    std::string const text = out.text();
    EXPECT_EQ(given == FWM_STATE_UNREACHED, text.rfind("Unable to access transport", 0) == 0) << text;
    if (state != nullptr) {
        *state = given;
    }
    return text;
}

class FwmReportTest : public HalTest::FwmPortFixture {};

TEST_F(FwmReportTest, AnFpgaOverTheParallelPort) {
    HalTest::FwmPciRegister reg(root, mezzQbrx);
    mezzQbrx.store(1, SimFpgaFlash::image("qbrx_virtex_v1.0.0.1"), SimFpgaFlash::kActive);
    mezzQbrx.reboot();
    put("/usr/firmware/qbrx/qbrx_virtex_v1.0.0.2.bit", SimFpgaFlash::image("qbrx_virtex_v1.0.0.2"));
    // As the tool calls it: no log function, and a level that would let the
    // steps' notices through.
    lib_ext_log = nullptr;
    lib_log_level = FWM_LOG_DEBUG;
    EXPECT_TRUE(HalTest::matchesGolden(reportGolden("report_qbrx_pp.txt"),
                                       printedState(FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, 1, FWM_TRANSPORT_PP,
                                                    "/usr/firmware/qbrx", 0)));
    EXPECT_EQ(lib_log_level, FWM_LOG_DEBUG);
    EXPECT_EQ(Hal::Fwm::ppDescriptor(), -1);
    // Nothing on the device changed.
    EXPECT_EQ(mezzQbrx.mode(1), SimFpgaFlash::kActive);
    EXPECT_TRUE(mezzQbrx.empty(2));
}

TEST_F(FwmReportTest, ATransportThatDoesNotOpenIsAllThereIs) {
    struct Case {
        char const* name;
        FWM_TRANSPORT_T transport;
        std::string printed;
    };
    Case const cases[] = {
        {"no such transport", 3, "Unable to access transport 3.\n"},
        {"the serial line without a board", FWM_TRANSPORT_SERIAL, "Unable to access transport 1.\n"},
    };
    lib_ext_log = nullptr;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        lib_log_level = 2;
        EXPECT_EQ(printedState(FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, 1, c.transport, "/usr/firmware/qbrx", 0), c.printed);
        EXPECT_EQ(lib_log_level, 2);
    }
    EXPECT_TRUE(port.events().empty());
}

TEST_F(FwmReportTest, TheFpgaPicLeavesNoLogFunction) {
    put("/usr/firmware/FPGAProgrammer_6_02.hex", ":00000001FF\n");
    put("/usr/firmware/FPGAProgrammer_5_09.hex", ":00000001FF\n");
    ASSERT_NE(lib_ext_log, nullptr);
    EXPECT_TRUE(HalTest::matchesGolden(reportGolden("report_fpga_pic.txt"),
                                       printedState(FWM_FPGA_PIC, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_PP, "", 0)));
    EXPECT_EQ(lib_ext_log, nullptr);
    EXPECT_EQ(lib_log_level, 5);
    EXPECT_EQ(Hal::Fwm::ppDescriptor(), -1);
}

TEST_F(FwmReportTest, TheArmLoaderBehindItsBridge) {
    HalTest::FwmArmRig arm;
    if (!arm.start()) {
        GTEST_SKIP() << "no pty on this machine";
    }
    // Board 3: its ports on controller 0000:00:1d.3, its bridge's reset on
    // bit 7 of 0x48C.
    HalTest::linkTty(root, "ttyACM0", HalTest::usbTtyLink(6, "0000:00:1d.3", 2, 2));
    HalTest::linkTty(root, "ttyUSB0", HalTest::usbTtyLink(6, "0000:00:1d.3", 3, 1));
    put("/usr/firmware/arm-fpga-loader_v1.02.hex", ":00000001FF\n");
    hw.sim().board().gpioLevel->set(0);
    hw.sim().ports().clearTrace();
    lib_ext_log = nullptr;
    Hal::Time::Duration const before = clock.fake().slept();
    EXPECT_TRUE(HalTest::matchesGolden(reportGolden("report_arm_loader.txt"),
                                       printedState(FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_SERIAL, "", 3)));
    // Released for the driver to attach, then back into reset.
    EXPECT_EQ(HalTest::portOps(hw.sim().ports()),
              (std::vector<std::string>{"48c>00000000", "48c<00000080", "48c>00000080", "48c<00000000"}));
    EXPECT_GE(clock.fake().slept() - before, std::chrono::seconds(5));
    EXPECT_EQ(Hal::Fwm::serialDescriptor(), 0);
}

// A device on the port that does not answer costs the report one wait of
// the port: the report asks it nothing more, shows no value of it as read
// and gives FWM_STATE_SILENT; fwm_silent_device names it. The loader PICs
// and the TRQ's own selection are devices apart.
TEST_F(FwmReportTest, ASilentDeviceOnThePortCostsOneWaitAndIsNamed) {
    Hal::Hw::SimParport& sim = port;
    trq.setRegister(HalSim::SimFpgaFlash::trqRegister(sim));
    std::string const picDisk = "   Disk\n      Path: /usr/firmware/\n      Version: 0.00\n";
    std::string const noReply = "Command result: 21 (Bad Length).\n";
    std::string const emptySlots =
        "   Slot 1\n      Mode: active\n      Version: 255.255.255.255\n"
        "   Slot 2\n      Mode: inactive\n      Version: 255.255.255.255\n";
    std::string const trqDisk = "   Disk\n      Path: /usr/firmware/\n      Version: 0.0.0.0\n";
    std::string const mezzPicName = "the mezzanine FPGA PIC (parallel port /dev/parport0)";
    std::string const mainPicName = "the main FPGA PIC (parallel port /dev/parport0)";
    std::string const trqName = "the TRQ FPGA (parallel port /dev/parport0)";
    struct Row {
        char const* name;
        FWM_FPGA_T kind;
        PIC_LOCALE_T position;
        PCI_LOCALE_T instance;
        bool picSilent;
        bool trqSilent;
        std::string printed;  // the manager's fault lines left out
        std::vector<std::string> silent;
    };
    std::vector<Row> const rows = {
        {"an FPGA PIC",
         FWM_FPGA_PIC,
         PIC_LOCALE_MEZZ,
         0,
         true,
         false,
         "FPGA PIC (mezzanine):\n" + noReply + picDisk,
         {mezzPicName}},
        {"a QBRX behind its loader PIC",
         FWM_FPGA_QBRX,
         PIC_LOCALE_MAIN,
         1,
         true,
         false,
         "QBRX (main):\n" + noReply +
             "   Disk\n      Path: /usr/firmware/\n      Version: 0.0.0.0\n"
             "   Version register: 0.0.0.0\n",
         {mainPicName}},
        {"the TRQ's register",
         FWM_FPGA_TRQ,
         PIC_LOCALE_MAIN,
         0,
         false,
         true,
         "TRQ (main):\n" + emptySlots + trqDisk,
         {trqName}},
        {"the TRQ's loader PIC and its register",
         FWM_FPGA_TRQ,
         PIC_LOCALE_MAIN,
         0,
         true,
         true,
         "TRQ (main):\n" + noReply + trqDisk,
         {mainPicName, trqName}},
    };
    lib_ext_log = nullptr;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        (row.position == PIC_LOCALE_MEZZ ? mezzPic : mainPic)->setSilent(row.picSilent);
        if (row.trqSilent) {
            port.queueTrqAnswer({});
        }
        int state = -1;
        std::string const printed =
            printedState(row.kind, row.position, row.instance, FWM_TRANSPORT_PP, "/usr/firmware", 0, &state);
        mezzPic->setSilent(false);
        mainPic->setSilent(false);
        EXPECT_EQ(state, FWM_STATE_SILENT);
        EXPECT_EQ(HalTest::withoutFaultLines(printed), row.printed) << printed;
        EXPECT_EQ(HalTest::occurrences(printed, "No reply within"), static_cast<int>(row.silent.size()))
            << printed;
        std::vector<std::string> named;
        char what[128] = "";
        while (fwm_silent_device(FWM_TRANSPORT_PP, 0, static_cast<int>(named.size()), what, sizeof what) !=
               0) {
            named.push_back(what);
        }
        EXPECT_EQ(named, row.silent);
    }

    // Within a query a PIC that let a read run out of its wait is asked
    // nothing more, at no cost, and the other PIC still is; outside one (the
    // updates) it is asked again, and each request waits its time again.
    mezzPic->setSilent(true);
    lib_ext_log = log.fn();
    {
        Hal::Fwm::Query const query;
        size_t const commands = mezzPic->commands().size();
        ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
        EXPECT_EQ(get_flash_ver_pp(FWM_FPGA_QBRX, 1), 0u);
        Hal::Time::Duration const asked = Hal::Time::now();
        EXPECT_EQ(get_flash_ver_pp(FWM_FPGA_QBRX, 2), 0u);
        EXPECT_EQ(Hal::Time::now(), asked);
        EXPECT_EQ(mezzPic->commands().size(), commands + 1);
        ASSERT_EQ(claim_pp(FWM_PP_SELECT_MAIN_PIC), 1);
        EXPECT_EQ(get_flash_ver_pp(FWM_FPGA_QBRX, 1), FWM_EMPTY_SLOT_VERSION);
        deinit_pp();
    }
    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    log.clear();
    Hal::Time::Duration const start = Hal::Time::now();
    EXPECT_EQ(get_flash_ver_pp(FWM_FPGA_QBRX, 1), 0u);
    EXPECT_EQ(get_flash_ver_pp(FWM_FPGA_QBRX, 2), 0u);
    EXPECT_GE(Hal::Time::now() - start, std::chrono::seconds(2 * FWM_PP_REPLY_WAIT_S));
    std::vector<std::string> const errors = log.plain(FWM_LOG_ERR);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "do_pp - No reply within 60 s."), 2);
    deinit_pp();
}

// An ARM FPGA loader that takes its line and never answers is asked for its
// identity twice, as a loader still waking is; the report of the FPGA
// behind it then asks it nothing more and gives FWM_STATE_SILENT. Outside a
// report it is asked again.
TEST_F(FwmReportTest, ASilentArmLoaderIsAskedForItsIdentityOnly) {
    HalTest::FwmArmRig arm;
    if (!arm.start()) {
        GTEST_SKIP() << "no pty on this machine";
    }
    HalTest::linkTty(root, "ttyACM0", HalTest::usbTtyLink(6, "0000:00:1d.3", 2, 2));
    arm.loader.setSilent(true);
    lib_ext_log = nullptr;
    int state = -1;
    std::string const printed = HalTest::whileSerialTimesOut(clock, [&] {
        return printedState(FWM_FPGA_QBRX, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_SERIAL, "/usr/firmware", 3,
                            &state);
    });
    EXPECT_EQ(state, FWM_STATE_SILENT);
    EXPECT_EQ(HalTest::withoutFaultLines(printed),
              "Found ACM node 0 for ARM board 3 (ARM_BOARD_PENDRAX2).\nQBRX (main):\n"
              "spi_cmd_identify returns error 30.\n   Disk\n      Path: /usr/firmware/\n      Version: "
              "0.0.0.0\n   Version register: 0.0.0.0\n");
    ASSERT_TRUE(arm.loader.waitFrames(2));
    EXPECT_EQ(arm.loader.frames(), std::vector<std::vector<uint8_t>>(2, HalSim::SimArmLoader::frame(0, {})));
    char what[128] = "";
    EXPECT_EQ(fwm_silent_device(FWM_TRANSPORT_SERIAL, 3, 0, what, sizeof what), 1);
    EXPECT_STREQ(what, "the ARM FPGA loader of ARM_BOARD_PENDRAX2 (/dev/ttyACM0)");
    EXPECT_EQ(fwm_silent_device(FWM_TRANSPORT_SERIAL, 3, 1, what, sizeof what), 0);

    ASSERT_EQ(init_serial("/dev/ttyACM0", 19200), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(
            HalTest::whileSerialTimesOut(clock, [] { return spi_cmd_get_fw_version(nullptr, nullptr); }),
            FWM_SPI_NO_REPLY);
    }
    EXPECT_TRUE(arm.loader.waitFrames(5));
    close_serial();
}

// The opening's own complaints name the manager's functions and lines: the
// report's reader gets only "Unable to access transport", and a log function
// gets them at the debug level.
TEST_F(FwmReportTest, AMissingPortNodeLeavesOnlyTheTransportLine) {
    ::unlink(root.file(FWM_PP_DEVICE).c_str());
    char what[128] = "";
    EXPECT_EQ(fwm_transport_missing(FWM_TRANSPORT_PP, 0, what, sizeof what), 1);
    EXPECT_STREQ(what, "no parallel port (/dev/parport0)");
    EXPECT_EQ(printedState(FWM_FPGA_PIC, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_PP, "", 0),
              "Unable to access transport 0.\n");
    EXPECT_EQ(log.plain(FWM_LOG_DEBUG),
              (std::vector<std::string>{"open_pp - File open error: No such file or directory.",
                                        "init_pp - Unable to access parallel port"}));
    EXPECT_TRUE(log.at(FWM_LOG_ERR).empty());
    EXPECT_NE(lib_ext_log, nullptr);

    lib_ext_log = nullptr;
    EXPECT_EQ(printedState(FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, 1, FWM_TRANSPORT_PP, "/usr/firmware/qbrx", 0),
              "Unable to access transport 0.\n");
    EXPECT_EQ(port.writes().size(), 0u);
}

TEST_F(FwmReportTest, WhatATransportNeedsIsMissingOnlyWhenItIsNotThere) {
    char what[128] = "";
    EXPECT_EQ(fwm_transport_missing(FWM_TRANSPORT_PP, 0, what, sizeof what), 0);
    // Board 3's loader: its command port on controller 0000:00:1d.3.
    EXPECT_EQ(fwm_transport_missing(FWM_TRANSPORT_SERIAL, 3, what, sizeof what), 1);
    EXPECT_STREQ(what, "no ARM FPGA loader node (/dev/ttyACM*) for ARM_BOARD_PENDRAX2");
    HalTest::linkTty(root, "ttyACM0", HalTest::usbTtyLink(6, "0000:00:1d.3", 2, 2));
    EXPECT_EQ(fwm_transport_missing(FWM_TRANSPORT_SERIAL, 3, what, sizeof what), 0);
    EXPECT_EQ(fwm_transport_missing(FWM_TRANSPORT_SERIAL, 0, what, sizeof what), 1);
    // Only a connection tells whether the lights-out processor is there.
    EXPECT_EQ(fwm_transport_missing(FWM_TRANSPORT_LOP, 9, what, sizeof what), 0);
    EXPECT_TRUE(log.all().empty());
}

class FwmLinkReportTest : public HalTest::FwmLinkFixture {};

TEST_F(FwmLinkReportTest, AnFpgaAndALoaderBehindTheLightsOutProcessor) {
    std::filesystem::create_directories(root.file("/usr/firmware/qbrxe2"));
    std::filesystem::create_directories(root.file(FWM_TTY_CLASS_DIR));
    HalTest::FwmPciRegister reg(root, flash, 0x0006);
    flash.store(1, SimFpgaFlash::image("qbrx_v2.0.0.1"), SimFpgaFlash::kInactive);
    flash.store(2, SimFpgaFlash::image("qbrx_v2.0.0.3"), SimFpgaFlash::kActive);
    flash.reboot();
    lib_ext_log = nullptr;
    std::string const printed =
        printedState(FWM_FPGA_QBRXE2, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_LOP, "/usr/firmware/qbrxe2", 0) +
        printedState(FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_LOP, "", 9);
    EXPECT_TRUE(HalTest::matchesGolden(reportGolden("report_lop.txt"), printed));
    EXPECT_EQ(Hal::Fwm::lopDescriptor(), -1);
    EXPECT_EQ(agent->connections(), 2u);
}

// An agent that takes the connection and never answers costs the report one
// wait of the link, not one a request; no line shows what it was not asked
// as read, and the report tells that the device did not answer.
TEST_F(FwmLinkReportTest, ASilentAgentCostsOneWaitAndIsTold) {
    std::filesystem::create_directories(root.file("/usr/firmware/qbrxe2"));
    std::filesystem::create_directories(root.file(FWM_TTY_CLASS_DIR));
    agent->setSilent(true);
    lib_ext_log = nullptr;
    Hal::Time::Duration const start = Hal::Time::now();
    int state = -1;
    std::string const printed = whileClockRuns([&] {
        return printedState(FWM_FPGA_QBRXE2, PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_LOP, "/usr/firmware/qbrxe2", 0,
                            &state);
    });
    Hal::Time::Duration const spent = Hal::Time::now() - start;
    EXPECT_EQ(state, FWM_STATE_SILENT);
    EXPECT_GE(spent, std::chrono::seconds(FWM_LOP_REPLY_WAIT_S));
    EXPECT_LT(spent, std::chrono::seconds(2 * FWM_LOP_REPLY_WAIT_S));
    EXPECT_EQ(HalTest::occurrences(printed, "No reply within"), 1) << printed;
    // The disk's and the PCI register's lines only.
    EXPECT_EQ(HalTest::withoutFaultLines(printed),
              "QBRXE2 (main):\nCommand result: 21 (Bad Length).\n   Disk\n      Path: /usr/firmware/qbrxe2/\n"
              "      Version: 0.0.0.0\n   Version register: 0.0.0.0\n");
    EXPECT_EQ(Hal::Fwm::lopDescriptor(), -1);
    char what[128] = "";
    EXPECT_EQ(fwm_silent_device(FWM_TRANSPORT_LOP, 0, 0, what, sizeof what), 1);
    EXPECT_STREQ(what, "the lights-out processor (TCP 127.2.0.1 port 1042)");
    EXPECT_EQ(fwm_silent_device(FWM_TRANSPORT_LOP, 0, 1, what, sizeof what), 0);

    // An agent that answers again is asked again.
    agent->setSilent(false);
    printedState(FWM_FPGA_ARM, PIC_LOCALE_MAIN, 0, FWM_TRANSPORT_LOP, "", 9, &state);
    EXPECT_EQ(state, FWM_STATE_SHOWN);
}

}  // namespace
