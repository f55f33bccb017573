// Firmware versions (-v) and updates (-u) through the firmware manager.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "GoldenFile.h"
#include "KelvorKit.h"
#include "tools/kelvor/Firmware.h"

namespace {

// Fixture adding golden(), which compares a run's transcript with a golden file found relative to
// this source file.
class KelvorFirmwareTest : public HalTest::KelvorTest {
protected:
    ::testing::AssertionResult golden(const char* name, const HalTest::ProgramResult& r) {
        return HalTest::matchesGolden(HalTest::goldenPath(__FILE__, name), r.transcript());
    }
};

TEST_F(KelvorFirmwareTest, OneBladeAndAnEightSlotChassis) {
    canBlade(4);
    // fwm.pics maps a {locale, slot} pair to the {firmware, bootloader} words that the recording
    // firmware manager reports.
    fwm.pics[{PIC_LOCALE_CAN1, 3}] = {0x0105, 0x0002};
    fwm.pics[{PIC_LOCALE_SPR, 3}] = {0x0203, 0x0101};
    fwm.pics[{PIC_LOCALE_P8_FANTRAY1, 0}] = {0x0110, 0x0001};
    fwm.pics[{PIC_LOCALE_P8_ANNUNCIATOR1, 0}] = {0x0A00, 0x020A};
    fwm.pics[{PIC_LOCALE_P8_ANNUNCIATOR2, 0}] = {0x0307, 0x0307};
    HalTest::ProgramResult r = entry({"-v", "-b", "3"});
    EXPECT_TRUE(golden("versions_can_blade3.txt", r));
    // Blade 3's PICs are asked at slot 3 and the chassis PICs at slot 0, in this order, including
    // those with no entry in fwm.pics.
    EXPECT_EQ((std::vector<std::string>{"get_pic_info 4 3", "get_pic_info 5 3", "get_pic_info 6 3",
                                        "get_pic_info 11 0", "get_pic_info 12 0", "get_pic_info 13 0",
                                        "get_pic_info 14 0"}),
              fwm.calls());
}

TEST_F(KelvorFirmwareTest, EveryBladeWithoutBladeNumber) {
    canBlade(4);
    // With four slots and no -b, every blade is listed. The 15 calls match three PICs for each of
    // four blades plus the three chassis PICs that the 4-slot cases of UnitsCheckTheirDevices use.
    chassis().setSlots(4);
    fwm.pics[{PIC_LOCALE_CAN1, 4}] = {0x0001, 0x0000};
    HalTest::ProgramResult r = entry({"-v"});
    EXPECT_TRUE(golden("versions_can_all_4slot.txt", r));
    EXPECT_EQ(15u, fwm.calls().size());
}

TEST_F(KelvorFirmwareTest, UnknownChassisSizeListsNoBladesAndFails) {
    canBlade(4);
    HalSim::SimCanFaults f;
    // Makes the daemon answer code 0x41, the chassis size read, with status 5, so no blade count
    // is known; the golden file holds what follows.
    f.statusFor[0x41] = 5;
    can().setFaults(f);
    HalTest::ProgramResult r = entry({"-v"});
    EXPECT_TRUE(golden("versions_can_size_unknown.txt", r));
}

TEST_F(KelvorFirmwareTest, LopBladeAndChassisController) {
    lopBlade(2);
    // fwm.rps maps a processor number to its {firmware, bootloader} words.
    fwm.rps[2] = {0x0401, 0x0100};
    HalTest::ProgramResult r = entry({"-v", "-b", "2"});
    EXPECT_TRUE(golden("versions_lop_blade2.txt", r));
    // The blade's processor is asked by its number 2, then number 17.
    EXPECT_EQ((std::vector<std::string>{"get_rp_info 2", "get_rp_info 17"}), fwm.calls());
}

// Without a slot only the blade part is listed, for blade 1.
TEST_F(KelvorFirmwareTest, NoSlotListsBladeOneOnly) {
    lopBlade(0);
    // lopBlade(0) leaves no slot, so blade 1 is listed in place of -b 4, and the run still exits
    // 255.
    HalTest::ProgramResult r = entry({"-v", "-b", "4"});
    EXPECT_EQ(255, r.status);
    // With no version recorded, both fields print as "?".
    EXPECT_EQ("querying PICs in chassis...\nslot 1   lop          version: ?   \tbootloader: ?   \t\n\n",
              r.out);
    EXPECT_EQ(std::vector<std::string>{"get_rp_info 1"}, fwm.calls());
}

// Traced rows: each word prints as high byte, dot, low byte in decimal, so 0x1263 gives 18.99 and
// 0xFF00 gives 255.00. Series 1 and 2 add (sl0) and (sl1); 0 and 3 add nothing. "?" appears only
// when both words are zero, since 0x0000 with 0x0001 prints 0.00. A cpld with a nonzero firmware
// word prints only its low byte in hex.
TEST_F(KelvorFirmwareTest, VersionLineFormats) {
    struct Row {
        int series;
        const char* name;
        uint16_t firmware;
        uint16_t bootloader;
        const char* line;
    };
    const Row rows[] = {
        {1, "hostpic1", 0x0105, 0x0002, "slot 3   hostpic1     version: 1.05\tbootloader: 0.02\t(sl0)\n"},
        {2, "annun2", 0x1263, 0xFF00, "slot 3   annun2       version:18.99\tbootloader:255.00\t(sl1)\n"},
        {0, "lop", 0x0000, 0x0001, "slot 3   lop          version: 0.00\tbootloader: 0.01\t\n"},
        {3, "fanpic", 0, 0, "slot 3   fanpic       version: ?   \tbootloader: ?   \t\n"},
        {1, "cpld", 0x1234, 0, "slot 3   cpld         version: 0x34\n"},
        {1, "cpld", 0, 0, "slot 3   cpld         version: ?   \tbootloader: ?   \t(sl0)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        HalTest::ProgramResult r = runFunction([&row] {
            Kelvor::print_pic_version(row.series, "slot 3", row.name, row.firmware, row.bootloader);
            return 0;
        });
        EXPECT_EQ(row.line, r.out);
    }
}

// One update run: the chassis size, the command line, the manager calls expected in order, and the
// exact standard output, or nullptr when it is not checked.
struct UpdateCase {
    const char* what;
    bool eightSlots;
    std::vector<std::string> args;
    std::vector<std::string> calls;
    const char* out;
};

// The checks each unit runs on a CAN blade in slot 4, each device asked for
// its version after its check.
TEST_F(KelvorFirmwareTest, UnitsCheckTheirDevices) {
    canBlade(4);
    // Every locale at slots 0 to 8 answers, as do processors 5, 17 and 255, so each check is
    // followed by a version read.
    for (int locale : {4, 5, 6, 7, 8, 9, 11, 12, 13, 14}) {
        for (int slot = 0; slot <= 8; ++slot) {
            fwm.pics[{locale, slot}] = {0x0101, 0x0001};
        }
    }
    for (int rp : {5, 17, 255}) {
        fwm.rps[rp] = {0x0101, 0x0001};
    }
    // Traced cases: fanpic and annun pick their locales from the chassis size (7, or 8 and 9, on 4
    // slots; 11 and 12, or 13 and 14, on 8). hostpic and serial use -b as the slot. zrq ignores -b
    // 3 and uses 17. lop uses 255 with no -b or with this blade's slot 4, else the blade's number.
    const UpdateCase cases[] = {
        {"fanpic, 4 slots",
         false,
         {"-u", "fanpic"},
         {"check_pic_ver 7 0", "get_pic_info 7 0"},
         "Updating PIC fanpic... (local) (may take up to 4 minutes)\n"},
        {"fanpic, 8 slots",
         true,
         {"-u", "fanpic"},
         {"check_pic_ver 11 0", "get_pic_info 11 0", "check_pic_ver 12 0", "get_pic_info 12 0"},
         nullptr},
        {"annun, 4 slots",
         false,
         {"-u", "annun"},
         {"check_pic_ver 8 0", "get_pic_info 8 0", "check_pic_ver 9 0", "get_pic_info 9 0"},
         "Updating PIC annun... (local) (may take up to 4 minutes)\n"},
        {"annun, 8 slots",
         true,
         {"-u", "annun"},
         {"check_pic_ver 13 0", "get_pic_info 13 0", "check_pic_ver 14 0", "get_pic_info 14 0"},
         nullptr},
        {"hostpic",
         true,
         {"-b", "2", "-u", "hostpic"},
         {"check_pic_ver 4 2", "get_pic_info 4 2", "check_pic_ver 5 2", "get_pic_info 5 2"},
         "Updating PIC hostpic... (slot 2) (may take up to 4 minutes)\n"},
        {"serial", false, {"-u", "serial", "-b", "4"}, {"check_pic_ver 6 4", "get_pic_info 6 4"}, nullptr},
        {"zrq", true, {"-u", "zrq", "-b", "3"}, {"check_rp_ver 17", "get_rp_info 17"}, nullptr},
        {"lop, no blade", true, {"-u", "lop"}, {"check_rp_ver 255", "get_rp_info 255"}, nullptr},
        {"lop, own blade", true, {"-u", "lop", "-b", "4"}, {"check_rp_ver 255", "get_rp_info 255"}, nullptr},
        {"lop, other blade", true, {"-u", "lop", "-b", "5"}, {"check_rp_ver 5", "get_rp_info 5"}, nullptr},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each case, since fanpic and annun choose their locales from it.
        chassis().setSlots(c.eightSlots ? 8 : 4);
        // Clears the recorded calls so each case compares only its own.
        fwm.clear();
        HalTest::ProgramResult r = entry(c.args);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(c.calls, fwm.calls());
        if (c.out != nullptr) {
            EXPECT_EQ(c.out, r.out);
        }
        EXPECT_EQ("", r.err);
    }
}

// A check that finds nothing to do on a device it could not reach passes;
// the update fails all the same when no device of the unit answers after
// its check, and passes when one does.
TEST_F(KelvorFirmwareTest, UnitThatNothingAnswersFails) {
    canBlade(4);
    // fwm has no entries here, so both PICs of slot 3 are checked and asked. None answers, and the
    // update fails with 255.
    HalTest::ProgramResult r = entry({"-u", "hostpic", "-b", "3"});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("kelvor: -u hostpic (slot 3): nothing answered, nothing was updated\n", r.err);
    EXPECT_EQ((std::vector<std::string>{"check_pic_ver 4 3", "get_pic_info 4 3", "check_pic_ver 5 3",
                                        "get_pic_info 5 3"}),
              fwm.calls());

    // One answering PIC, the unit's second, is enough for the same command to pass.
    fwm.pics[{PIC_LOCALE_CAN2, 3}] = {0x0203, 0x0101};
    r = entry({"-u", "hostpic", "-b", "3"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);

    // No processor 17 answers either, so zrq fails too and is named as local.
    r = entry({"-u", "zrq"});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("kelvor: -u zrq (local): nothing answered, nothing was updated\n", r.err);
}

TEST_F(KelvorFirmwareTest, LopUnitPicksTheLocalLopByTheSlot) {
    struct Row {
        int localSlot;
        const char* call;
    };
    // From slot 2, -b 2 is this blade, so 255 is checked. From slot 5, blade 2 is addressed by its
    // number.
    const Row rows[] = {{2, "check_rp_ver 255"}, {5, "check_rp_ver 2"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.localSlot);
        lopBlade(row.localSlot);
        fwm.clear();
        // Both numbers answer, so only the first call tells the two rows apart.
        fwm.rps[2] = fwm.rps[255] = {0x0401, 0x0100};
        HalTest::ProgramResult r = entry({"-u", "lop", "-b", "2"});
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(row.call, fwm.calls().at(0));
    }
}

// A check that failed or was skipped fails the update; every PIC of the unit
// is still checked.
TEST_F(KelvorFirmwareTest, FailedCheckFailsTheUpdate) {
    canBlade(4);
    // checkResults is keyed by the call text without the slot. A result of 0 for locale 4 makes
    // that check fail.
    fwm.checkResults["check_pic_ver 4"] = 0;
    fwm.pics[{PIC_LOCALE_CAN2, 1}] = {0x0203, 0x0101};
    HalTest::ProgramResult r = entry({"-u", "hostpic", "-b", "1"});
    EXPECT_EQ(255, r.status);
    // The failed check gets no version read, yet locale 5 is still checked and answers; the run
    // fails anyway.
    EXPECT_EQ((std::vector<std::string>{"check_pic_ver 4 1", "check_pic_ver 5 1", "get_pic_info 5 1"}),
              fwm.calls());

    fwm.clear();
    // Likewise for zrq: a failed check ends it with no version read.
    fwm.checkResults["check_rp_ver 17"] = 0;
    r = entry({"-u", "zrq"});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(std::vector<std::string>{"check_rp_ver 17"}, fwm.calls());
}

TEST_F(KelvorFirmwareTest, NoLocalSlotStopsTheLopUnits) {
    canBlade(4);
    HalSim::SimCanFaults f;
    // Status 3 on the CAN-id query leaves the local slot unknown.
    f.idsStatus = 3;
    can().setFaults(f);
    HalTest::ProgramResult r = entry({"-u", "zrq"});
    EXPECT_TRUE(golden("zrq_no_slot.txt", r));

    // Without a slot the update is still for the blade -b named.
    r = entry({"-u", "lop", "-b", "3"});
    EXPECT_EQ(255, r.status);
    EXPECT_NE(std::string::npos,
              r.err.find("Can't determine local slot. Check if trelld is running.\n"
                         "If trelld isn't running or can't connect to the local LOP, LOP update on blade 3 "
                         "can't be performed.\n"));
    // Nothing is checked when the local slot, needed to choose a lop's number, is unknown.
    EXPECT_TRUE(fwm.calls().empty());
}

// Named before anything is done or asked, by the entry and by the command.
TEST_F(KelvorFirmwareTest, UnknownUnitIsNamed) {
    canBlade(4);
    const std::string err = "unknown pic type (bogus) expecting 'hostpic|serial|fanpic|annun|lop|zrq|cpld\n";
    HalTest::ProgramResult r = entry({"-u", "bogus"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(err, r.err);
    // table() gives the recording calls, so update_firmware can be called directly with them.
    HalTools::FwmCalls table = fwm.table();
    r = runFunction([table] { return Kelvor::update_firmware("bogus", 1, false, table); });
    // The entry refuses with 1 and the command itself ends with 255; the message is the same both
    // ways.
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(err, r.err);
    EXPECT_TRUE(fwm.calls().empty());
    EXPECT_TRUE(can().received().empty());
}

// A number that is no blade's would address this blade's PICs (slot id 0):
// the command itself refuses it too.
TEST_F(KelvorFirmwareTest, BladeNumberIsNeverThisBlade) {
    canBlade(4);
    HalTools::FwmCalls table = fwm.table();
    // 0 and 9 lie outside 1 to 8, and 12 is past any chassis. Each is refused before the manager
    // or the CAN daemon gets anything.
    for (int blade : {0, 9, 12}) {
        SCOPED_TRACE(blade);
        HalTest::ProgramResult r =
            runFunction([table, blade] { return Kelvor::update_firmware("hostpic", blade, false, table); });
        EXPECT_EQ(255, r.status);
        EXPECT_EQ("kelvor: -u hostpic: " + std::to_string(blade) + " is not a blade number from 1 to 8\n",
                  r.err);
    }
    EXPECT_TRUE(fwm.calls().empty());
    EXPECT_TRUE(can().received().empty());
}

TEST_F(KelvorFirmwareTest, CpldImagesFollowThePlatformFamily) {
    canBlade(4);
    struct Row {
        uint32_t typeWord;
        int status;
        const char* call;
        const char* err;
    };
    // The type word given to the chassis manager picks the image prefix, version and file that the
    // cpld check uses. The last row's word prints in decimal, 0x40000000 + 18 = 1073741842, and no
    // check runs.
    const Row rows[] = {
        {0xD0000000u | 7, 0, "check_cpld_ver ulvareth-cpld- 0x21 /usr/firmware/ulvareth-cpld-gpio.hex", ""},
        {0xF0000000u | 2, 0, "check_cpld_ver ostravin-cpld- 0x1a /usr/firmware/ostravin-cpld-gpio.hex", ""},
        {0x40000000u | 18, 255, nullptr, "Unsupported platform 1073741842\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typeWord);
        // Starts the simulated chassis manager with this row's type word. It runs in the
        // background, so its log is polled below.
        HalTest::BackgroundProgram& chassisManager = manager(row.typeWord);
        fwm.clear();
        HalTest::ProgramResult r = entry({"-u", "cpld"});
        EXPECT_EQ(row.status, r.status);
        EXPECT_EQ(row.err, r.err);
        EXPECT_EQ(row.call != nullptr ? std::vector<std::string>{row.call} : std::vector<std::string>(),
                  fwm.calls());
        // Every row, the unsupported one included, must reach the manager with element 19 and
        // operation 38.
        EXPECT_TRUE(HalTest::eventually([&] {
            return chassisManager.output().find(
                       "[manager] Host_GRusk <- kelvor: element 19, operation 38,") != std::string::npos;
        })) << chassisManager.output();
    }
}

TEST_F(KelvorFirmwareTest, CpldWithoutTheChassisManager) {
    canBlade(4);
    HalTest::ProgramResult r = entry({"-u", "cpld"});
    EXPECT_EQ(255, r.status);
    // With no chassis manager to open, nothing reaches the firmware manager.
    EXPECT_EQ("halOpen failed\n", r.err);
    EXPECT_TRUE(fwm.calls().empty());
}

// The manager's lines pass by level: up to 5 while updating (6 with -d),
// none while listing (5 with -d).
TEST_F(KelvorFirmwareTest, ManagerLinesPassByLevel) {
    canBlade(4);
    // One line each at levels 3, 5 and 6, logged at every manager call.
    fwm.logLines = {{3, "error"}, {5, "progress"}, {6, "detail"}};
    struct Row {
        std::vector<std::string> args;
        bool progress;
        bool detail;
    };
    // Traced rows: an update passes levels 3 and 5, and -d adds 6. -v passes none, and -v -d
    // passes 3 and 5.
    const Row rows[] = {
        {{"-u", "serial"}, true, false},
        {{"-d", "-u", "serial"}, true, true},
        {{"-v", "-b", "1"}, false, false},
        {{"-v", "-b", "1", "-d"}, true, false},
    };
    for (const Row& row : rows) {
        HalTest::ProgramResult r = entry(row.args);
        SCOPED_TRACE(r.out);
        EXPECT_EQ(row.progress, r.out.find("\n  fwm log: error\n  fwm log: progress\n") != std::string::npos);
        EXPECT_EQ(row.detail, r.out.find("  fwm log: detail\n") != std::string::npos);
        // Rows without progress show no "fwm log" at all, so level 3 is held back as well.
        EXPECT_EQ(row.progress, r.out.find("fwm log") != std::string::npos);
    }
}

// The "function:line - " the manager puts before some messages is shown
// with -d only.
TEST_F(KelvorFirmwareTest, ManagerPlacesShowWithDebugOnly) {
    canBlade(4);
    // The first line has a name, a colon and a number before " - " and loses them without -d. The
    // second, "CAN PIC: 2 - ", is kept whole, so only the name:number form is cut.
    fwm.logLines = {{3, "get_major_minor_disk_ver:239 - scanddir error: No such file or directory"},
                    {3, "CAN PIC: 2 - not a place"}};
    HalTest::ProgramResult r = entry({"-u", "serial"});
    EXPECT_NE(std::string::npos, r.out.find("  fwm log: scanddir error: No such file or directory\n"
                                            "  fwm log: CAN PIC: 2 - not a place\n"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("get_major_minor_disk_ver"));
    r = entry({"-d", "-u", "serial"});
    EXPECT_NE(
        std::string::npos,
        r.out.find("  fwm log: get_major_minor_disk_ver:239 - scanddir error: No such file or directory\n"))
        << r.out;
}

TEST_F(KelvorFirmwareTest, UpdateIgnoresInterruptions) {
    canBlade(4);
    HalTools::FwmCalls table = fwm.table();
    HalTest::ProgramResult r = runFunction([table] {
        Kelvor::update_firmware("serial", 1, false, table);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction sa;
            // A null new action only reads the current handler. Each of the three signals must
            // still be SIG_IGN after the update returns.
            sigaction(sig, nullptr, &sa);
            if (sa.sa_handler != SIG_IGN) {
                return 1;
            }
        }
        return 0;
    });
    EXPECT_EQ(0, r.status);
}

// The real firmware manager, as the program carries it: the no-upgrade
// marker skips the check, and the update fails without touching anything.
TEST_F(KelvorFirmwareTest, NoUpgradeMarkerSkipsTheRealPicCheck) {
    canBlade(4);
    // The marker file makes the real manager skip the check; the golden transcript holds the
    // resulting failure.
    root.write("/shared/fwmgr/noupgrade", "");
    HalTest::ProgramResult r = kelvor({"-u", "serial", "-b", "1"});
    EXPECT_TRUE(golden("serial_noupgrade.txt", r));
    // The slot and chassis-size queries alone reached the CAN daemon.
    std::vector<HalSim::SimCanDatagram> got = canGot(3);
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(HalSim::SimCanDaemon::kGetCanIds, got[0].bytes[2]);
    EXPECT_EQ(HalSim::SimCanDaemon::kGetCanIds, got[1].bytes[2]);
    EXPECT_EQ(std::vector<uint8_t>({0, 0x41}),
              std::vector<uint8_t>(got[2].bytes.begin() + 8, got[2].bytes.begin() + 10));
}

// The real firmware manager finds no image for the host PICs, which answer:
// the update fails, naming the folder it looked in.
TEST_F(KelvorFirmwareTest, NoImageFailsTheRealPicUpdate) {
    canBlade(4);
    // Seen from slot 4, slot 3's host PICs are PIC 8 on bus 1 and PIC 11 on
    // bus 2.
    chassis().pic(1, 8).setVersion({0x05, 0x01, 0x02, 0x00});
    chassis().pic(2, 11).setVersion({0x05, 0x01, 0x02, 0x00});
    // The image folder exists but holds no image.
    root.write("/usr/firmware/README", "");
    HalTest::ProgramResult r = kelvor({"-b", "3", "-u", "hostpic"});
    EXPECT_EQ(255, r.status) << r.transcript();
    EXPECT_EQ("kelvor: -u hostpic (slot 3): no image found in $ROOT/usr/firmware, nothing was updated\n",
              r.err);
    // The manager's own line also comes through on standard output.
    EXPECT_NE(std::string::npos, r.out.find("  fwm log: No image found.\n")) << r.out;
}

TEST_F(KelvorFirmwareTest, NoUpgradeMarkerSkipsTheRealProcessorCheck) {
    lopBlade(2);
    root.write("/shared/fwmgr/noupgrade", "");
    HalTest::ProgramResult r = kelvor({"-u", "zrq"});
    EXPECT_TRUE(golden("zrq_noupgrade.txt", r));
    // Only the slot query reached the LOP daemon.
    EXPECT_EQ(1u, lop().received().size());
}

// The real firmware manager reads the PICs of another blade over CAN.
TEST_F(KelvorFirmwareTest, RealManagerListsThePicsOfABlade) {
    canBlade(4);
    // Seen from slot 4, the first host PIC of slot 3 is PIC 8 on bus 1.
    chassis().pic(1, 8).setVersion({0x05, 0x01, 0x02, 0x00});
    HalTest::ProgramResult r = kelvor({"-v", "-b", "3"});
    EXPECT_EQ(0, r.status) << r.transcript();
    EXPECT_NE(std::string::npos, r.out.find("querying PICs in chassis...\n"
                                            "slot 3   hostpic1     version: 1.05\tbootloader: 0.02\t(sl0)\n"
                                            "slot 3   hostpic2     version: ?   \tbootloader: ?   \t(sl1)\n"))
        << r.out;
}

}  // namespace
