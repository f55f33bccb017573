/*
 * Drives the BIOS and LUMO firmware checks against a fixture root and a recording command runner,
 * so no real flash tool runs. The BIOS check parses the installed version string, looks for the
 * newest image of the same line in the firmware directory, runs the update command with that image
 * and an optional layout, and reports through the flashed flag and log lines at several levels.
 * The LUMO check runs a check-only pass per part and updates a part after its check exits 1. Both
 * stop early on the noupgrade marker.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FwmFixture.h"
#include "fwm/fwm.h"
#include "fwm/fwm_lib.h"

namespace {

using HalTest::FwmFixture;

using FwmBiosTest = FwmFixture;
using FwmLumoTest = FwmFixture;

// Logged at critical level when the flash command fails, whether it exits 127 as a missing tool or
// 1.
char const kBiosFailed[] = "BIOS update failed. Check /var/log/pexa for errors";

// Installed strings are a line name, a dash and six digits, 102003 reading as 1.02.003; an image
// counts only if its name starts with the same line, and a differing revision part such as -2-
// against -3- still counts.
TEST_F(FwmBiosTest, InstalledVersionAgainstTheNewestImageOfItsLine) {
    struct Case {
        char const* name;
        char const* installed;
        std::vector<char const*> images;
        char const* layout;
        int exitCode;
        int result;
        uint32_t flashed;
        std::vector<std::string> commands;
        char const* line;  // a line the check logs
        bool looks;        // whether it looks for images
    };
    // The command for the 102010 image with no layout; the trailing space is where an empty layout
    // argument ends up.
    std::string const plain = "/bin/bios_update /usr/firmware/zembal-bios-102010.rom ";
    const Case cases[] = {
        {"newer image flashed",
         "zembal-bios-102003",
         {"zembal-bios-102003.rom", "zembal-bios-102010.rom"},
         "",
         0,
         1,
         1,
         {plain},
         "BIOS flashed successfully.",
         true},
        {"flash program missing",
         "zembal-bios-102003",
         {"zembal-bios-102010.rom"},
         "",
         127,
         0,
         0,
         {plain},
         kBiosFailed,
         true},
        {"same version",
         "zembal-bios-102003",
         {"zembal-bios-102003.rom"},
         "",
         0,
         1,
         0,
         {},
         "Latest BIOS (ver 1.02.003) already installed",
         true},
        {"unusual number shown raw",
         "zembal-bios-100000",
         {"zembal-bios-100000.rom"},
         "",
         0,
         1,
         0,
         {},
         "Currently installed BIOS version: 100000",
         true},
        {"every revision of the line",
         "zembal-bios-2-102003",
         {"zembal-bios-3-102010.rom"},
         "",
         0,
         1,
         1,
         {"/bin/bios_update /usr/firmware/zembal-bios-3-102010.rom "},
         "Found BIOS images",
         true},
        {"layout file",
         "zembal-bios-102003",
         {"zembal-bios-102010.rom"},
         "/etc/bios.layout",
         0,
         1,
         1,
         {"/bin/bios_update /usr/firmware/zembal-bios-102010.rom /etc/bios.layout"},
         "Using layout file /etc/bios.layout",
         true},
        {"other line only",
         "zembal-bios-102003",
         {"kivrano-bios-102010.rom"},
         "",
         0,
         0,
         0,
         {},
         "No BIOS image found. Skipping update.",
         true},
        {"no dash",
         "zembalbios102003",
         {"zembal-bios-102010.rom"},
         "",
         0,
         0,
         0,
         {},
         "Currently installed BIOS version not available. Skipping update.",
         false},
        {"no number",
         "zembal-bios-x102003",
         {"zembal-bios-102010.rom"},
         "",
         0,
         0,
         0,
         {},
         "Currently installed BIOS version not available. Skipping update.",
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own root and recording runner, so images and recorded commands never
        // carry over between cases.
        HalTest::FixtureRoot root;
        Hal::Cmd::ScopedRecordingRunner rec;
        log.clear();
        for (char const* image : c.images) {
            root.write(std::string(FWM_FIRMWARE_DIR "/") + image, "image");
        }
        rec.rec().setResult(c.exitCode);
        // Starts at 7 so every case shows the check wrote 0 or 1.
        uint32_t flashed = 7;
        EXPECT_EQ(fwm_check_bios_ver(log.fn(), c.installed, &flashed, c.layout), c.result);
        EXPECT_EQ(flashed, c.flashed);
        EXPECT_EQ(rec.rec().commands(), c.commands);
        EXPECT_TRUE(log.has(c.line)) << c.line;
        // The image search is logged only when the installed string parsed; the no-dash and
        // no-number cases stop before it.
        EXPECT_EQ(log.has("Looking for latest BIOS image in dir /usr/firmware"), c.looks);
        auto all = log.all();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.front().text, ">>>********** BIOS **********>>>");
        EXPECT_EQ(all.back().text, "<<<********** BIOS **********<<<\n");
        // The layout line appears only when a layout was given and a flash command ran.
        EXPECT_EQ(log.has("Using layout file"), std::string(c.layout) != "" && !c.commands.empty());
    }
}

// A successful flash first, then the same check with the command exiting 1, which returns 0 and
// clears flashed.
TEST_F(FwmBiosTest, FlashAnnouncedClearedAndReportedByLevel) {
    put(FWM_FIRMWARE_DIR "/zembal-bios-102010.rom", "image");
    uint32_t flashed = 0;
    ASSERT_EQ(fwm_check_bios_ver(log.fn(), "zembal-bios-102003", &flashed, ""), 1);
    EXPECT_EQ(log.at(FWM_LOG_ALERT), (std::vector<std::string>{"Updating BIOS... DO NOT POWER DOWN", ""}));
    EXPECT_EQ(log.at(FWM_LOG_PROMPT),
              std::vector<std::string>{"Updating BIOS... DO NOT POWER DOWN OR INTERRUPT!"});
    EXPECT_EQ(log.at(FWM_LOG_NOTICE),
              (std::vector<std::string>{
                  "Updating BIOS to /usr/firmware/zembal-bios-102010.rom", "BIOS flashed successfully.",
                  "(the system will automatically reboot when all firmware checks complete)"}));
    EXPECT_TRUE(log.has(FWM_LOG_DEBUG, "BIOS version: major:1, minor:2, build:3"));

    log.clear();
    cmd.rec().setResult(1);
    EXPECT_EQ(fwm_check_bios_ver(log.fn(), "zembal-bios-102003", &flashed, ""), 0);
    EXPECT_EQ(flashed, 0u);
    EXPECT_EQ(log.at(FWM_LOG_CRIT), std::vector<std::string>{kBiosFailed});
}

TEST_F(FwmBiosTest, ImageNameReachesTheShellAsOneWord) {
    // A file name carrying $( ) reaches the command single-quoted, so the shell takes it as one
    // word rather than running what is inside.
    put(FWM_FIRMWARE_DIR "/zembal-bios-$(touch x)-102010.rom", "image");
    uint32_t flashed = 0;
    EXPECT_EQ(fwm_check_bios_ver(log.fn(), "zembal-bios-102003", &flashed, ""), 1);
    EXPECT_EQ(
        cmd.rec().commands(),
        std::vector<std::string>{"/bin/bios_update '/usr/firmware/zembal-bios-$(touch x)-102010.rom' "});
}

TEST_F(FwmBiosTest, NoUpgradeMarkerSkipsWithBothBanners) {
    // The marker makes the check return 0 and clear flashed without running anything, yet both
    // banners are still logged.
    put(FWM_NOUPGRADE_PATH);
    put(FWM_FIRMWARE_DIR "/zembal-bios-102010.rom", "image");
    uint32_t flashed = 5;
    EXPECT_EQ(fwm_check_bios_ver(log.fn(), "zembal-bios-102003", &flashed, ""), 0);
    EXPECT_EQ(flashed, 0u);
    EXPECT_TRUE(cmd.rec().commands().empty());
    EXPECT_EQ(log.at(FWM_LOG_INFO),
              (std::vector<std::string>{
                  ">>>********** BIOS **********>>>",
                  "/shared/fwmgr/noupgrade found. Skipping BIOS. Delete this file to enable fw check.",
                  "<<<********** BIOS **********<<<\n"}));
}

// The lumo_flash command line the recorder should see for the given options.
std::string lumoFlashLine(std::string const& options) {
    return "/opt/Norv/lumo/lumo_flash " + options;
}

// Each part, -cfe, -cpld and -kernel, is run with -checkonly first, and an exit of 1 brings the
// plain run of that part right after; a CPLD update exiting 206 logs the incomplete line and fails
// the result, but the kernel is still checked.
TEST_F(FwmLumoTest, EachPartCheckedAndUpdatedWhenOld) {
    struct Case {
        char const* name;
        std::vector<std::pair<std::string, int>> exits;  // lines that do not exit with 0
        int result;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"all current",
         {},
         1,
         {lumoFlashLine("-cfe -checkonly"), lumoFlashLine("-cpld -checkonly"),
          lumoFlashLine("-kernel -checkonly")}},
        {"boot loader updated",
         {{lumoFlashLine("-cfe -checkonly"), 1}},
         1,
         {lumoFlashLine("-cfe -checkonly"), lumoFlashLine("-cfe"), lumoFlashLine("-cpld -checkonly"),
          lumoFlashLine("-kernel -checkonly")}},
        {"CPLD incomplete, kernel still checked",
         {{lumoFlashLine("-cpld -checkonly"), 1}, {lumoFlashLine("-cpld"), 206}},
         0,
         {lumoFlashLine("-cfe -checkonly"), lumoFlashLine("-cpld -checkonly"), lumoFlashLine("-cpld"),
          lumoFlashLine("-kernel -checkonly")}},
        {"kernel update fails",
         {{lumoFlashLine("-kernel -checkonly"), 1}, {lumoFlashLine("-kernel"), 3}},
         0,
         {lumoFlashLine("-cfe -checkonly"), lumoFlashLine("-cpld -checkonly"),
          lumoFlashLine("-kernel -checkonly"), lumoFlashLine("-kernel")}},
        {"tool missing",
         {},
         0,
         {lumoFlashLine("-cfe -checkonly"), lumoFlashLine("-cpld -checkonly"),
          lumoFlashLine("-kernel -checkonly")}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Hal::Cmd::ScopedRecordingRunner rec;
        log.clear();
        // The tool-missing case makes every command exit 127, which brings no update run yet fails
        // the result; setResultFor then overrides single commands.
        rec.rec().setResult(std::string(c.name) == "tool missing" ? 127 : 0);
        for (auto const& e : c.exits) {
            rec.rec().setResultFor(e.first, e.second);
        }
        EXPECT_EQ(fwm_check_lumo(log.fn()), c.result);
        EXPECT_EQ(rec.rec().commands(), c.commands);
        EXPECT_EQ(
            log.has(FWM_LOG_CRIT, "Firmware Update Failure: CPLD incomplete! check /var/log/pexa for errors"),
            std::string(c.name).find("CPLD incomplete") != std::string::npos);
        EXPECT_EQ(log.all().back().text, "<<<********** LUMO **********<<<\n");
    }
}

TEST_F(FwmLumoTest, UpdateAnnouncedAndExitCodesLogged) {
    cmd.rec().setResultFor(lumoFlashLine("-kernel -checkonly"), 1);
    // Returns 1 after the one kernel update, logging each run's options and exit code in hex at
    // debug level.
    EXPECT_EQ(lumo_update(), 1);
    EXPECT_EQ(log.at(FWM_LOG_NOTICE), (std::vector<std::string>{"\nUpdating LUMO Kernel - DO NOT POWER OFF",
                                                                "(takes approx. 4 minutes)\n"}));
    EXPECT_EQ(
        log.at(FWM_LOG_DEBUG),
        (std::vector<std::string>{"[-cfe -checkonly] returned 0x0\n", "[-cpld -checkonly] returned 0x0\n",
                                  "[-kernel -checkonly] returned 0x1\n", "[-kernel] returned 0x0\n"}));
}

TEST_F(FwmLumoTest, NoUpgradeMarkerEndsBeforeAnyRunWithoutClosingBanner) {
    // Unlike the BIOS check, LUMO returns 0 at the marker without logging its closing banner.
    put(FWM_NOUPGRADE_PATH);
    EXPECT_EQ(fwm_check_lumo(log.fn()), 0);
    EXPECT_TRUE(cmd.rec().commands().empty());
    EXPECT_EQ(log.at(FWM_LOG_INFO),
              (std::vector<std::string>{
                  ">>>********** LUMO **********>>>",
                  "/shared/fwmgr/noupgrade found. Skipping LUMO. Delete this file to enable fw check."}));
}

}  // namespace
