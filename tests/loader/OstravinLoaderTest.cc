// The Ostravin loader on the recorder, its main board's part number read
// from the simulated lights-out daemon: the pass and its frozen-board rule,
// the outcomes, an exception that ends the pass, the version report; and
// one pass on the firmware manager itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "LoaderKit.h"
#include "SimLopDaemon.h"
#include "SimSaskelSeeprom.h"
#include "base/CommandRunner.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/SaskelSeepromDev.h"
#include "svc/loader/OstravinLoaderSvc.h"

namespace {

// Ordered text lists; the tests compare whole lists with EXPECT_EQ, so both the order and the
// count of calls, prompts, commands and log lines are checked.
typedef std::vector<std::string> OstrTexts;
// Maps an attribute name to its version text, in the same shape as a report record's attributes.
typedef std::map<std::string, std::string> OstrVersions;

// The loader reads the main board's part number from this object; the not-programmed warning below
// names the same object as 0x6d.
const uint16_t kOstrPnObj = 109;
// The second key of the daemon answer and of the request count; the same value appears as 255 in
// the LOP check's call text.
const uint8_t kOstrOwnLop = 0xFF;

// Each call text must match the recorder's record character for character, so any change in how
// the loader formats arguments breaks every comparison here.
const std::string kOstrBios =
    "fwm_check_bios_ver(\"ostravin-bios-3848-54-102003\", \"/usr/firmware/ostravin-rom.layout\")";
const std::string kOstrMainFpga = "fwm_check_fpga_ver(7, 3, 1, 2, \"/usr/firmware/qbrxe2_ostravin\", 9)";
// This differs from the main bridge call only in its middle numbers; scripts that single out one
// bridge rely on the two texts staying distinct.
const std::string kOstrMezzFpga = "fwm_check_fpga_ver(7, 1, 2, 1, \"/usr/firmware/qbrxe2_ostravin\", 9)";
const std::string kOstrLop = "fwm_check_rp_ver(255)";
const std::string kOstrCpld =
    "fwm_check_cpld_ver(\"ostravin-cpld-\", 26, \"/usr/firmware/ostravin-cpld-gpio.hex\")";
// A full first pass makes these five calls in this order: BIOS, main bridge, mezzanine bridge,
// LOP, CPLD.
const OstrTexts kOstrCalls = {kOstrBios, kOstrMainFpga, kOstrMezzFpga, kOstrLop, kOstrCpld};

const std::string kOstrAsk = "FW Update Do Not Interrupt - Checking ";
// There is one prompt per call, in the same order; only the BIOS prompt carries an estimated time.
const OstrTexts kOstrPrompts = {kOstrAsk + "BIOS (estimated update time: 3 minutes)", kOstrAsk + "QBRX",
                                kOstrAsk + "QBRX MEZZ", kOstrAsk + "LOP", kOstrAsk + "CPLD"};
// The last prompt of every pass that returns, whether or not a step failed.
const char kOstrDone[] = "OstravinLoaderSvc::update_fw done";
// This is the only command these tests expect. It appears only for a frozen main board, and its
// exit status comes from the recorder's setResult.
const char kOstrTouch[] = "/bin/touch /shared/fwmgr/noupgrade";

// Object 109 as the SEEPROM field holds it: the text padded with NULs.
HalSim::SimLopAnswer partNumberAnswer(std::string const& text) {
    HalSim::SimLopAnswer a;
    a.payload.assign(text.begin(), text.end());
    // The payload is fixed at 16 bytes: "200-0451-07" (11 characters) gains 5 NULs, and a longer
    // text would be cut to its first 16.
    a.payload.resize(16, 0);
    return a;
}

// The recorder's fixture with a running lights-out daemon whose object 109
// is an ordinary main board's part number, "/shared/fwmgr" under the root,
// and the command runner recording.
class OstravinLoader : public LoaderKit::Fixture {
protected:
    void SetUp() override {
        // The directory must exist before a test writes the noupgrade file into it.
        std::filesystem::create_directories(file("/shared/fwmgr"));
        // If the daemon fails to start, ASSERT_TRUE ends SetUp before any device is made.
        ASSERT_TRUE(lopd.start());
        // Every test starts with a part number that matches no frozen-board rule, so the LOP check
        // runs unless a test sets another answer.
        setPartNumber(partNumberAnswer("200-0451-07"));
        lop.reset(new Hal::MkLopCmdDev<1040>());
    }
    void TearDown() override {
        // The SEEPROM device was built over *lop, so it is destroyed first and never outlives the
        // command device it was given.
        seeprom.reset();
        lop.reset();
    }

    // Sets the answer for object 109 asked by 0xFF with third key 0; the case loops call it once
    // per case, relying on each new answer replacing the old one.
    void setPartNumber(HalSim::SimLopAnswer const& a) { lopd.setAnswer(kOstrPnObj, kOstrOwnLop, 0, a); }

    // A loader over a SEEPROM device of its own (nothing cached), which
    // lives until the next one is made.
    std::unique_ptr<Hal::OstravinLoaderSvc> freshLoader() {
        // Resetting destroys the SEEPROM device behind any loader made earlier, so an older loader
        // must not be used after this call. The new device has read nothing yet, so the loader's
        // part-number read goes to the daemon again.
        seeprom.reset(new Hal::SaskelSeepromDev(*lop));
        return std::make_unique<Hal::OstravinLoaderSvc>(*seeprom);
    }

    // A fresh boot: no marker, no calls, no commands, no log.
    void newBoot() {
        // Without the marker, the next update_fw counts as the boot's first pass.
        // std::filesystem::remove just returns false when a file is absent, so this is harmless on
        // a clean root.
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        std::filesystem::remove(file("/var/run/fwmgr_status.probe"));
        // Clears the recorded calls so each case's comparisons see only its own pass.
        fwm.reset();
        cmd.rec().clear();
        log.clear();
    }

    // Counts daemon requests for the part-number object: one on a first pass that reaches the LOP
    // step, none when the pass is skipped or ends earlier.
    std::size_t partNumberReads() { return lopd.requests(kOstrPnObj, kOstrOwnLop); }

    HalSim::SimLopDaemon lopd;
    // Records commands instead of running them, with an exit status set per case through
    // setResult.
    Hal::Cmd::ScopedRecordingRunner cmd;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
    // This is reset before lop in TearDown because it refers to the device lop holds.
    std::unique_ptr<Hal::SaskelSeepromDev> seeprom;
};

// With no script, no step asks for a reboot, so the flag that starts true must end false. The pass
// reads the part number once, leaves the marker and removes its status file.
TEST_F(OstravinLoader, FirstPassOfTheBootChecksAllFiveInOrder) {
    HalTest::LastPromptProbe probe;
    auto loader = freshLoader();
    bool reboot = true;
    EXPECT_TRUE(loader->update_fw(reboot));
    EXPECT_FALSE(reboot);
    EXPECT_EQ(kOstrCalls, fwm.calls());
    EXPECT_EQ(kOstrPrompts, fwm.prompts());
    EXPECT_EQ(kOstrDone, probe.text());
    EXPECT_TRUE(statusFileGone());
    EXPECT_TRUE(exists("/var/run/fwmgr_already_updated"));
    EXPECT_EQ(1u, partNumberReads());
    EXPECT_TRUE(cmd.rec().commands().empty());
    EXPECT_TRUE(logged(Hal::LOG_LVL_WARNING).empty());
}

TEST_F(OstravinLoader, LaterPassOfTheBootChecksNothing) {
    // With the marker present, the pass checks nothing and reads no part number, yet it still
    // removes the leftover status file written here.
    markBooted();
    root.write("/var/run/fwmgr_status", "FW Update Do Not Interrupt - Checking CPLD");
    auto loader = freshLoader();
    bool reboot = true;
    EXPECT_TRUE(loader->update_fw(reboot));
    EXPECT_FALSE(reboot);
    EXPECT_TRUE(fwm.calls().empty());
    EXPECT_TRUE(statusFileGone());
    EXPECT_EQ(0u, partNumberReads());
    EXPECT_TRUE(cmd.rec().commands().empty());
    // An alert thread would write to err, so an empty err shows the skipped pass started none.
    EXPECT_TRUE(err.text().empty()) << "no alert thread ran";
}

// In each scripted answer, the first number decides whether the step succeeds and a second
// non-zero number asks for a reboot: {1, 1} succeeds and reboots, {0} just fails, and {0, 1} fails
// yet reboots. The "fwm_check" key matches every check by its leading text, while the BIOS entry
// still decides the BIOS call.
TEST_F(OstravinLoader, OutcomesOfTheSteps) {
    struct {
        char const* what;
        LoaderKit::Script script;
        bool result;
        bool reboot;
    } const cases[] = {
        {"mezzanine bridge asks for a reboot", {{kOstrMezzFpga, {1, 1}}}, true, true},
        {"main bridge asks for a reboot", {{kOstrMainFpga, {1, 1}}}, true, true},
        {"BIOS flashed, no bridge asks", {{kOstrBios, {1, 1}}}, true, true},
        {"bridge asks, BIOS did not flash", {{kOstrMainFpga, {1, 1}}, {kOstrBios, {1, 0}}}, true, true},
        {"main bridge fails", {{kOstrMainFpga, {0}}}, false, false},
        {"mezzanine bridge written and failed", {{kOstrMezzFpga, {0, 1}}}, false, true},
        {"BIOS fails", {{kOstrBios, {0}}}, false, false},
        {"LOP fails", {{kOstrLop, {0}}}, false, false},
        {"CPLD fails", {{kOstrCpld, {0}}}, false, false},
        {"everything fails, BIOS flashed", {{"fwm_check", {0}}, {kOstrBios, {0, 1}}}, false, true},
    };
    for (auto const& c : cases) {
        newBoot();
        LoaderKit::rescript(fwm, c.script);
        HalTest::LastPromptProbe probe;
        auto loader = freshLoader();
        // Starting the flag at the opposite of the expected value proves update_fw writes it in
        // both directions.
        bool rebootFlag = !c.reboot;
        EXPECT_EQ(c.result, loader->update_fw(rebootFlag)) << c.what;
        EXPECT_EQ(c.reboot, rebootFlag) << c.what;
        // A failing step does not stop the pass: every case still makes all five calls.
        EXPECT_EQ(kOstrCalls, fwm.calls()) << c.what << ": every step runs";
        EXPECT_EQ(kOstrDone, probe.text()) << c.what;
        EXPECT_TRUE(statusFileGone()) << c.what;
    }
    // This runs with the last case's all-failing script still installed, and the chassis update
    // still reports success and clears the flag.
    auto loader = freshLoader();
    bool rebootFlag = true;
    EXPECT_TRUE(loader->update_chassis_fw(rebootFlag));
    EXPECT_FALSE(rebootFlag);
}

// The cases define the frozen rule: "PCA-9874-61", with or without "-A" after it, freezes the
// board, while one character less, a different last digit or lower case does not. A frozen board
// loses the LOP check and its prompt and gets the touch command instead, and the pass still
// succeeds.
TEST_F(OstravinLoader, FrozenMainBoardGetsTheNoUpgradeMarkerInsteadOfTheLopCheck) {
    OstrTexts const frozenCalls = {kOstrBios, kOstrMainFpga, kOstrMezzFpga, kOstrCpld};
    OstrTexts const frozenPrompts = {kOstrPrompts[0], kOstrPrompts[1], kOstrPrompts[2], kOstrPrompts[4]};
    struct {
        char const* what;
        HalSim::SimLopAnswer pn;
        bool frozen;
        bool readError;
        int touchStatus;
    } const cases[] = {
        {"frozen part number", partNumberAnswer("PCA-9874-61-A"), true, false, 0},
        {"frozen part number alone", partNumberAnswer("PCA-9874-61"), true, false, 0},
        {"frozen, the marker cannot be made", partNumberAnswer("PCA-9874-61-A"), true, false, 1},
        {"one character short", partNumberAnswer("PCA-9874-6"), false, false, 0},
        {"next board", partNumberAnswer("PCA-9874-62-A"), false, false, 0},
        {"lower case", partNumberAnswer("pca-9874-61-A"), false, false, 0},
        {"empty part number", partNumberAnswer(""), false, false, 0},
        {"object absent", HalSim::seepromAbsent(), false, false, 0},
        {"object not programmed", HalSim::seepromNotProgrammed(), false, true, 0},
    };
    for (auto const& c : cases) {
        newBoot();
        setPartNumber(c.pn);
        // Even a non-zero exit status from the touch command leaves update_fw returning true.
        cmd.rec().setResult(c.touchStatus);
        auto loader = freshLoader();
        bool rebootFlag = true;
        EXPECT_TRUE(loader->update_fw(rebootFlag)) << c.what;
        EXPECT_FALSE(rebootFlag) << c.what;
        EXPECT_EQ(c.frozen ? frozenCalls : kOstrCalls, fwm.calls()) << c.what;
        EXPECT_EQ(c.frozen ? frozenPrompts : kOstrPrompts, fwm.prompts()) << c.what;
        EXPECT_EQ(c.frozen ? OstrTexts{kOstrTouch} : OstrTexts{}, cmd.rec().commands()) << c.what;
        OstrTexts const warned = logged(Hal::LOG_LVL_WARNING);
        // Only the not-programmed object yields a warning; an absent object or an empty text is
        // quietly treated as an ordinary board.
        if (c.readError) {
            ASSERT_EQ(1u, warned.size()) << c.what;
            EXPECT_EQ(
                "getMainPN (PCN) read error: SaskelSeepromDev: Object 0x6d is not programmed in SEEPROM",
                warned[0]);
        } else {
            EXPECT_TRUE(warned.empty()) << c.what;
        }
    }
}

TEST_F(OstravinLoader, ExceptionFromTheMezzanineCheckEndsThePassCleanly) {
    // While the mezzanine check runs, the alert thread repeats its alert.
    std::string repeated;
    std::size_t const before = err.lines().size();
    // The check for the mezzanine bridge will throw std::runtime_error after its during hook has
    // run.
    LoaderKit::Answer gone = LoaderKit::Answer::throwing("mezzanine loader gone");
    // Runs while the mezzanine check is in progress: it sets an alert, then moves the fake clock
    // until err holds two new lines, the alert itself and its first repeat.
    gone.during = [&] {
        Hal::fwmgr_log(FWM_LOG_ALERT, "Writing QBRX MEZZ");
        HalTest::advanceClockUntil(clock, [&] { return err.lines().size() >= before + 2; });
        repeated = err.lines().back();
    };
    fwm.answer(kOstrMezzFpga, gone);
    auto loader = freshLoader();
    bool reboot = true;
    // The exception reaches the caller, yet the flag has already been cleared to false.
    EXPECT_THROW(loader->update_fw(reboot), std::runtime_error);
    EXPECT_FALSE(reboot);
    EXPECT_EQ("Writing QBRX MEZZ (elapsed seconds:1)", repeated);
    EXPECT_EQ((OstrTexts{kOstrBios, kOstrMainFpga, kOstrMezzFpga}), fwm.calls());
    // The pass ended before the LOP step, so the part number was never read.
    EXPECT_EQ(0u, partNumberReads());
    EXPECT_TRUE(statusFileGone());
    std::size_t const lines = err.lines().size();
    // Three more fake seconds add no line, so the alert thread ended with the pass.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(lines, err.lines().size()) << "the alert thread stopped";
    Hal::fwmgr_log(FWM_LOG_ALERT, "");

    // The marker the pass made stays: the boot counts as checked.
    fwm.reset();
    // Setting the flag true again shows that the skipped pass still clears it.
    reboot = true;
    EXPECT_TRUE(loader->update_fw(reboot));
    EXPECT_FALSE(reboot);
    EXPECT_TRUE(fwm.calls().empty());
}

TEST_F(OstravinLoader, VersionReport) {
    // The expectations read each version as the high byte, a dot and the low byte in two decimal
    // digits: 0x0105 is "1.05" and 0x020c is "2.12". The LOP cache holds the firmware value, then
    // the boot loader value, in hex, so "20c 103" gives 2.12 and 1.03. A cached value skips its
    // query.
    OstrVersions const lopRead = {{"Boot loader version", "1.03"}, {"Firmware version", "2.12"}};
    struct {
        char const* what;
        char const* armCache;  // null: no cache file
        char const* lopCache;
        LoaderKit::Script script;
        OstrTexts calls;
        char const* armVersion;
        OstrVersions lopVersions;
        char const* error;  // the one error line, or null
    } const cases[] = {
        {"both cached", "105\n", "20c 103\n", {}, {}, "1.05", lopRead, nullptr},
        {"both queried",
         nullptr,
         nullptr,
         {{"fwm_get_arm_fpga_loader_info(9)", {1, 0, 0x0105}},
          {"fwm_get_rp_info(255)", {1, 0, 0x020c, 0x0103}}},
         {"fwm_get_arm_fpga_loader_info(9)", "fwm_get_rp_info(255)"},
         "1.05",
         lopRead,
         nullptr},
        {"ARM loader query throws",
         nullptr,
         "20c 103\n",
         {{"fwm_get_arm_fpga_loader_info", LoaderKit::Answer::throwing("no ACM node")}},
         {"fwm_get_arm_fpga_loader_info(9)"},
         "",
         lopRead,
         "Unknown fwmgr error: no ACM node"},
        {"LOP query throws",
         "105\n",
         nullptr,
         {{"fwm_get_rp_info", LoaderKit::Answer::throwing("trelld gone")}},
         {"fwm_get_rp_info(255)"},
         "1.05",
         {{"Boot loader version", ""}, {"Firmware version", ""}},
         "Unknown HAL error: trelld gone"},
    };
    for (auto const& c : cases) {
        newBoot();
        // Both caches are removed first, so a case has only the cache files it names.
        for (char const* cache : {"/var/run/fwmgr_arm_info_9", "/var/run/fwmgr_pic_info_1"}) {
            std::filesystem::remove(file(cache));
        }
        if (c.armCache != nullptr) {
            root.write("/var/run/fwmgr_arm_info_9", c.armCache);
        }
        if (c.lopCache != nullptr) {
            root.write("/var/run/fwmgr_pic_info_1", c.lopCache);
        }
        LoaderKit::rescript(fwm, c.script);
        // One record exists before the call, which shows the report appends its two records after
        // earlier ones.
        std::vector<Hal::HwVerInfo::Device> records(1);
        records[0].name = "earlier";
        auto loader = freshLoader();
        loader->getHwVerInfo(records);
        ASSERT_EQ(3u, records.size()) << c.what;
        EXPECT_EQ("earlier", records[0].name) << c.what;
        EXPECT_EQ("usbfpgaloader", records[1].name);
        EXPECT_EQ(6u, records[1].kind);
        EXPECT_EQ("Norv ARM FPGA Loader", records[1].description);
        EXPECT_EQ((OstrVersions{{"Firmware version", c.armVersion}}), records[1].attributes) << c.what;
        EXPECT_EQ("lop", records[2].name);
        EXPECT_EQ(4u, records[2].kind);
        EXPECT_EQ("Norv", records[2].description);
        EXPECT_EQ(c.lopVersions, records[2].attributes) << c.what;
        EXPECT_EQ(c.calls, fwm.calls()) << c.what;
        // A throwing query is caught: the ARM query's error is logged as an unknown fwmgr error
        // and the LOP query's as an unknown HAL error. The failed record gets empty version text,
        // while the other record is still filled.
        EXPECT_EQ(c.error != nullptr ? OstrTexts{c.error} : OstrTexts{}, logged(Hal::LOG_LVL_ERR)) << c.what;
        // The debug line with the LOP versions is checked only when no query failed.
        if (c.error == nullptr) {
            EXPECT_EQ((OstrTexts{"getHwVerInfo: LOP firmware_ver=2.12 bootloader_ver=1.03"}),
                      logged(Hal::LOG_LVL_DEBUG))
                << c.what;
        }
    }
    // The report is no pass: no marker, no prompt, no alert thread.
    EXPECT_FALSE(exists("/var/run/fwmgr_already_updated"));
    // After all cases, the report has made no marker, left no status file and never read the part
    // number.
    EXPECT_TRUE(statusFileGone());
    EXPECT_EQ(0u, partNumberReads());
    Hal::fwmgr_log(FWM_LOG_ALERT, "report");
    // Three fake seconds bring no repeat of the alert, so the report started no alert thread.
    std::size_t const lines = err.lines().size();
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(lines, err.lines().size());
    Hal::fwmgr_log(FWM_LOG_ALERT, "");
}

TEST_F(OstravinLoader, NoUpgradeMarkerOnTheFirmwareManagerItself) {
    // With the real firmware manager and its noupgrade file present, every check is skipped and
    // logged, and update_fw returns false with the flag cleared. The part number is the ordinary
    // one from SetUp, so no touch command is made and the LOP check is requested and skipped like
    // the rest.
    useRealFirmwareManager();
    root.write("/shared/fwmgr/noupgrade", "");
    auto loader = freshLoader();
    bool reboot = true;
    EXPECT_FALSE(loader->update_fw(reboot));
    EXPECT_FALSE(reboot);
    OstrTexts skipped;
    for (std::string const& l : logged(Hal::LOG_LVL_INFO)) {
        std::string const head = "/shared/fwmgr/noupgrade found. Skipping ";
        auto at = l.find(head);
        if (at != std::string::npos) {
            // Takes the text between the head and ". Delete". If a line lacked ". Delete", find
            // would give npos and substr would take the rest of the line. Both bridge checks log
            // as "FPGA".
            skipped.push_back(l.substr(at + head.size(), l.find(". Delete") - at - head.size()));
        }
    }
    EXPECT_EQ((OstrTexts{"BIOS", "FPGA", "FPGA", "LOP", "CPLD"}), skipped);
    EXPECT_TRUE(cmd.rec().commands().empty());
    // The lights-out daemon was asked for the part number and nothing else.
    EXPECT_EQ(1u, partNumberReads());
    // The part-number request is the only message the daemon received.
    EXPECT_EQ(1u, lopd.received().size());
    EXPECT_TRUE(statusFileGone());
}

}  // namespace
