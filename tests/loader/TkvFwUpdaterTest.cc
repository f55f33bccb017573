// The firmware updater of the management-processor generation on the
// recorder: what building one does, the ARM boards' checks, the version
// token search and the BIOS step.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "LoaderKit.h"
#include "dev/firmware/BiosErr.h"
#include "svc/loader/tkv/M363LoaderSvc.h"
#include "svc/loader/tkv/R916LoaderSvc.h"
#include "svc/loader/tkv/TKVFwUpdater.h"

namespace {

using LoaderKit::Answer;
// Ordered text lists compared whole, so both order and count are checked.
typedef std::vector<std::string> Texts;

class TkvUpdater : public LoaderKit::Fixture {
protected:
    // Whether an alert thread repeats a kind-0 text (moves the clock on).
    bool alertRuns() {
        // Logs a "probe" alert and moves the fake clock until a repeat marked "elapsed seconds:1"
        // appears after the lines present at the start, or until just over three fake seconds have
        // passed. It then logs an empty alert text and returns whether the repeat was seen.
        size_t const from = err.lines().size();
        Hal::fwmgr_log(FWM_LOG_ALERT, "probe");
        bool seen = false;
        Hal::Time::Duration const giveUp = clock.fake().now() + std::chrono::seconds(3);
        HalTest::advanceClockUntil(clock, [&] {
            std::vector<std::string> const lines = err.lines();
            for (size_t i = from; i < lines.size(); ++i) {
                // Once set, seen stays true and each call rescans from the same start, so a repeat
                // found earlier keeps ending the loop.
                seen = seen || lines[i] == "probe (elapsed seconds:1)";
            }
            // The time limit keeps the loop finite when no alert thread runs.
            return seen || clock.fake().now() > giveUp;
        });
        Hal::fwmgr_log(FWM_LOG_ALERT, "");
        return seen;
    }
};

TEST_F(TkvUpdater, PassUpdaterMarksTheBootAndRunsTheAlert) {
    {
        // On a fresh boot, the constructor finds no marker, makes one and starts the alert thread.
        Hal::TKVFwUpdater first;
        EXPECT_FALSE(first.alreadyUpdated);
        EXPECT_TRUE(exists("/var/run/fwmgr_already_updated"));
        EXPECT_TRUE(alertRuns());
        Hal::fwmgr_set_prompt("left over");
    }
    // Destroying the updater removed the status file holding the prompt set in the scope, and
    // stopped the alert thread.
    EXPECT_TRUE(statusFileGone());
    EXPECT_FALSE(alertRuns());

    Hal::fwmgr_set_prompt("left over");
    // A later updater on the same boot sees the marker, removes the leftover status file while it
    // is built, and still starts an alert thread.
    Hal::TKVFwUpdater second;
    EXPECT_TRUE(second.alreadyUpdated);
    EXPECT_TRUE(statusFileGone());
    EXPECT_TRUE(alertRuns());
    EXPECT_EQ(6u, second.boardLocales.size());
}

TEST_F(TkvUpdater, VersionUpdaterLeavesTheBootAlone) {
    Hal::fwmgr_set_prompt("a pass's prompt");
    {
        // A versions-only updater reports alreadyUpdated false and starts no alert thread. When it
        // leaves its scope, it neither makes the marker nor removes the pass's prompt.
        Hal::TKVFwUpdater versions(Hal::TKVFwUpdater::kVersionsOnly);
        EXPECT_FALSE(versions.alreadyUpdated);
        EXPECT_FALSE(alertRuns());
    }
    EXPECT_FALSE(exists("/var/run/fwmgr_already_updated"));
    EXPECT_EQ("a pass's prompt", read("/var/run/fwmgr_status"));
}

TEST_F(TkvUpdater, BoardsInOrderWithTheirLocales) {
    // The boards are written in key order 6, 4, 5 but checked 4, 5, 6, as the recorded calls show;
    // each board gets its loader check, then its bridge check.
    Hal::ArmBoardMap boards = {
        {6, {"turbo kivrano KZR1", "/usr/firmware/KZR"}},
        {4, {"turbo kivrano mainboard", "/usr/firmware/kivrano"}},
        {5, {"turbo kivrano KZR0", "/usr/firmware/KZR"}},
    };
    // Only board 5's loader check fails. Its bridge is still checked and board 6 still runs, but
    // the whole result becomes false and a failure line names board 5.
    fwm.answer("fwm_check_arm_fpga_loader_ver(5)", {0});
    Hal::TKVFwUpdater updater;
    bool reboot = false;
    EXPECT_FALSE(updater.updateQBRX(reboot, boards));
    // No answer asks for a reboot, so the flag stays false.
    EXPECT_FALSE(reboot);
    EXPECT_EQ((Texts{
                  "fwm_check_arm_fpga_loader_ver(4)",
                  "fwm_check_fpga_ver(1, 3, 1, 1, \"/usr/firmware/kivrano\", 4)",
                  "fwm_check_arm_fpga_loader_ver(5)",
                  "fwm_check_fpga_ver(6, 1, 1, 1, \"/usr/firmware/KZR\", 5)",
                  "fwm_check_arm_fpga_loader_ver(6)",
                  "fwm_check_fpga_ver(6, 2, 2, 1, \"/usr/firmware/KZR\", 6)",
              }),
              fwm.calls());
    std::string const p = "FW Update Do Not Interrupt - Checking ";
    EXPECT_EQ((Texts{p + "ARM FPGA Loader Firmware", p + "QBRX", p + "ARM FPGA Loader Firmware", p + "QBRX",
                     p + "ARM FPGA Loader Firmware", p + "QBRX"}),
              fwm.prompts());
    // There is one "Check" line per board, and the failure line follows right after the failing
    // board's line.
    EXPECT_EQ((Texts{"Check ARM FPGA Loader firmware and QBRX on turbo kivrano mainboard",
                     "Check ARM FPGA Loader firmware and QBRX on turbo kivrano KZR0",
                     "QBRX loader and firmware update failed on turbo kivrano KZR0",
                     "Check ARM FPGA Loader firmware and QBRX on turbo kivrano KZR1"}),
              logged(Hal::LOG_LVL_INFO));

    fwm.reset();
    Hal::ArmBoardMap none;
    // An empty map makes no call and counts as success.
    EXPECT_TRUE(updater.updateQBRX(reboot, none));
    EXPECT_TRUE(fwm.calls().empty());
}

TEST_F(TkvUpdater, OneBoardBothChecksAlways) {
    // Both checks run for every board, even after the loader check fails or the board number is
    // rejected. Boards 0 and 10 log "Invalid ARM FPGA board" but still get both calls. The invalid
    // boards and board 7 get zeros in the two middle arguments. The result is false when either
    // check fails, and a reboot asked by either check, or set before, stays set.
    struct {
        char const* what;
        FWM_ARM_BOARD_T board;
        Answer loader, fpga;
        bool rebootBefore;
        bool result;
        bool reboot;
        char const* fpgaCall;
        bool invalid;
    } const cases[] = {
        {"loader failed, FPGA written",
         3,
         {0},
         {1, 1},
         false,
         false,
         true,
         "fwm_check_fpga_ver(6, 3, 1, 1, \"/d\", 3)",
         false},
        {"loader reprogrammed",
         1,
         {1, 1},
         {1},
         false,
         true,
         true,
         "fwm_check_fpga_ver(1, 3, 1, 1, \"/d\", 1)",
         false},
        {"a set flag stays set",
         2,
         {1},
         {1},
         true,
         true,
         true,
         "fwm_check_fpga_ver(6, 1, 1, 1, \"/d\", 2)",
         false},
        {"a board without locales",
         7,
         {1},
         {1},
         false,
         true,
         false,
         "fwm_check_fpga_ver(6, 0, 0, 1, \"/d\", 7)",
         false},
        {"board 0", 0, {1}, {0}, false, false, false, "fwm_check_fpga_ver(6, 0, 0, 1, \"/d\", 0)", true},
        {"board 10", 10, {1}, {1}, false, true, false, "fwm_check_fpga_ver(6, 0, 0, 1, \"/d\", 10)", true},
    };
    for (auto const& c : cases) {
        // The keys match the two checks by their leading text, one answer for each.
        LoaderKit::rescript(fwm, {{"fwm_check_arm", c.loader}, {"fwm_check_fpga", c.fpga}});
        log.clear();
        Hal::TKVFwUpdater updater;
        bool reboot = c.rebootBefore;
        // The directory given here appears as the fifth argument of the bridge call.
        EXPECT_EQ(c.result, updater.updateQBRXByBoard(reboot, c.board, "board", "/d")) << c.what;
        EXPECT_EQ(c.reboot, reboot) << c.what;
        EXPECT_EQ((Texts{"fwm_check_arm_fpga_loader_ver(" + std::to_string(c.board) + ")", c.fpgaCall}),
                  fwm.calls())
            << c.what;
        EXPECT_EQ(c.invalid ? Texts{"Invalid ARM FPGA board " + std::to_string(c.board)} : Texts{},
                  logged(Hal::LOG_LVL_ERR))
            << c.what;
    }
}

// getVersion finds the token's first occurrence, skips spaces and tabs after it, and returns the
// digits that follow up to the first non-digit: "Build:  7a" gives "7" and "Build: x1" gives "".
// Leading zeros are kept ("0433"), and an empty token or text yields "".
TEST(TkvGetVersion, DigitsAfterTheFirstToken) {
    struct {
        char const* text;
        char const* token;
        char const* version;
    } const cases[] = {
        {"Rev BIOS S0433 x", "BIOS S", "0433"},
        {"Rev build: 12", "build: ", "12"},
        {"Build:  7a", "Build: ", "7"},
        {"Build: x1", "Build: ", ""},
        {"Build: 1 Build: 2", "Build: ", "1"},
        {"Build: \t 1234567", "Build: ", "1234567"},
        {"ends with Build: ", "Build: ", ""},
        {"Build: 5", "", ""},
        {"", "Build: ", ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.version, Hal::TKVFwUpdater::getVersion(c.text, c.token)) << c.text;
    }
}

TEST_F(TkvUpdater, BiosStep) {
    // The info holds a name prefix, a fallback token and a preferred token. The version after the
    // preferred token is used when found, otherwise the one after the fallback, and is appended to
    // the prefix for the single BIOS check, whose second argument is empty. Tokens match
    // case-sensitively. A six-digit version, letters, no match or a prototype text skips the
    // check, logs why and returns true with the flag untouched.
    struct {
        char const* what;
        char const* biosText;
        Hal::BiosFwInfo info;
        char const* installed;  // nullptr: no check
        Answer check;
        bool rebootBefore;
        bool result;
        bool reboot;
    } const cases[] = {
        {"version token",
         "OBJ-1 BIOS S 21 build: 5",
         {"r363-bios-3546-", "build: ", "BIOS S"},
         "r363-bios-3546-21",
         {1},
         false,
         true,
         false},
        {"fallback token",
         "OBJ-1 build: 5",
         {"r363-bios-3546-", "build: ", "BIOS S"},
         "r363-bios-3546-5",
         {1},
         false,
         true,
         false},
        {"first of two", "OBJ-1 Build: 3 Build: 4", {"k-", "Build: ", ""}, "k-3", {1}, false, true, false},
        {"case matters",
         "OBJ-1 Build: 5",
         {"r363-bios-3546-", "build: ", "BIOS S"},
         nullptr,
         {1},
         false,
         true,
         false},
        {"six digits", "OBJ-1 Build: 123456", {"k-", "Build: ", ""}, nullptr, {1}, true, true, true},
        {"letters after the token",
         "OBJ-1 Build: abc",
         {"k-", "Build: ", ""},
         nullptr,
         {1},
         false,
         true,
         false},
        {"prototype", "OBJ-6901-22 Build: 5", {"k-", "Build: ", ""}, nullptr, {1}, true, true, true},
        {"any non-zero result", "OBJ-1 Build: 5", {"k-", "Build: ", ""}, "k-5", {2}, false, true, false},
        {"failed, flag kept", "OBJ-1 Build: 5", {"k-", "Build: ", ""}, "k-5", {0}, true, false, true},
        {"flashed", "OBJ-1 Build: 5", {"k-", "Build: ", ""}, "k-5", {1, 3}, false, true, true},
    };
    for (auto const& c : cases) {
        setBiosText(c.biosText);
        LoaderKit::rescript(fwm, {{"fwm_check_bios_ver", c.check}});
        log.clear();
        Hal::TKVFwUpdater updater;
        bool reboot = c.rebootBefore;
        EXPECT_EQ(c.result, updater.updateBios(reboot, c.info)) << c.what;
        EXPECT_EQ(c.reboot, reboot) << c.what;
        // Any non-zero check result counts as success, {2} included. A second non-zero number sets
        // the flag, and a failure returns false without clearing it.
        if (c.installed != nullptr) {
            ASSERT_EQ(1u, fwm.all().size()) << c.what;
            EXPECT_EQ("fwm_check_bios_ver(\"" + std::string(c.installed) + "\", \"\")", fwm.all()[0].text);
            EXPECT_EQ("FW Update Do Not Interrupt - Checking BIOS", fwm.all()[0].prompt);
        } else {
            EXPECT_TRUE(fwm.calls().empty()) << c.what;
            // The prototype case logs its own reason; every other skip logs that the installed
            // version is unavailable.
            std::string const why = std::string(c.what) == "prototype"
                                        ? "Prototype unit detected. Skip BIOS update."
                                        : "Currently installed BIOS version unavailable. Skipping update.";
            EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, why)) << c.what;
        }
    }
}

TEST_F(TkvUpdater, LoaderVersionsPerBoard) {
    // The loader versions read as high byte, dot, low byte in two digits: 0x0104 is "1.04" and
    // 0x0201 is "2.01".
    fwm.answer("fwm_get_arm_fpga_loader_info(1)", {1, 0, 0x0104});
    fwm.answer("fwm_get_arm_fpga_loader_info(2)", {1, 0, 0x0201});
    Hal::ArmBoardMap boards = {{2, {"turbo caldrix KZR", "/usr/firmware/KZR"}},
                               {1, {"turbo caldrix mainboard", "/usr/firmware/virtex5_v2_8xnl"}}};
    std::vector<Hal::HwVerInfo::Device> records(1);
    // Records are appended after the existing one in key order, board 1 before board 2, whatever
    // order the map was written in.
    Hal::TKVFwUpdater updater(Hal::TKVFwUpdater::kVersionsOnly);
    updater.getHwVerInfo(boards, records);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("turbo caldrix mainboard", records[1].name);
    EXPECT_EQ("turbo caldrix KZR", records[2].name);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(4u, records[i].kind);
        EXPECT_EQ("Norv ARM FPGA Loader", records[i].description);
    }
    EXPECT_EQ("1.04", records[1].attributes.at("ARM FPGA Loader version"));
    EXPECT_EQ("2.01", records[2].attributes.at("ARM FPGA Loader version"));
    Hal::ArmBoardMap none;
    // An empty board map adds no record.
    updater.getHwVerInfo(none, records);
    EXPECT_EQ(3u, records.size());
}

TEST_F(TkvUpdater, LoaderOutcomes) {
    // Every M363 pass makes eight calls whatever fails. Its result is false if any step fails,
    // while a reboot asked by any step still sets the flag.
    struct {
        char const* what;
        LoaderKit::Script script;
        bool result;
        bool reboot;
    } const cases[] = {
        {"all current", {}, true, false},
        {"BIOS failed", {{"fwm_check_bios_ver", {0}}}, false, false},
        {"LUMO failed, BIOS flashed", {{"fwm_check_lumo", {0}}, {"fwm_check_bios_ver", {1, 1}}}, false, true},
        {"KZR0 failed, KZR1 written",
         {{"fwm_check_fpga_ver(6, 1, 1", {0}}, {"fwm_check_fpga_ver(6, 2, 2", {1, 1}}},
         false,
         true},
    };
    for (auto const& c : cases) {
        // Removing the marker makes each loader's pass a first pass.
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        LoaderKit::rescript(fwm, c.script);
        Hal::M363LoaderSvc loader;
        // The flag starts at the opposite of the expected value, so both directions are checked.
        bool reboot = !c.reboot;
        EXPECT_EQ(c.result, loader.update_fw(reboot)) << c.what;
        EXPECT_EQ(c.reboot, reboot) << c.what;
        EXPECT_EQ(8u, fwm.calls().size()) << c.what;
    }
    // Only the failing board is named, once.
    EXPECT_EQ(Texts{"QBRX loader and firmware update failed on turbo kivrano KZR0"},
              log.with(Hal::LOG_LVL_INFO, "QBRX loader"));
    // R916's result is its BIOS step's.
    std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
    // The R916 pass makes only its BIOS check, built from this text, and that check's failure
    // makes the whole pass return false.
    setBiosText("OBJ-1 Ver:R1.00.W 12");
    LoaderKit::rescript(fwm, {{"fwm_check_bios_ver", {0}}});
    Hal::R916LoaderSvc r916;
    bool reboot = false;
    EXPECT_FALSE(r916.update_fw(reboot));
    EXPECT_EQ(Texts{"fwm_check_bios_ver(\"r916-bios-9297-61-12\", \"\")"}, fwm.calls());
}

TEST_F(TkvUpdater, UnreadableBiosAreaEndsThePassCleanly) {
    // With /dev/mem gone under the root, the BIOS area cannot be read. The pass throws DevErr
    // before any check, yet it removes the status file holding the earlier prompt and leaves no
    // alert thread running.
    std::filesystem::remove(file("/dev/mem"));
    Hal::fwmgr_set_prompt("earlier prompt");
    Hal::M363LoaderSvc loader;
    bool reboot = false;
    EXPECT_THROW(loader.update_fw(reboot), Hal::DevErr);
    EXPECT_TRUE(statusFileGone());
    EXPECT_FALSE(alertRuns());
    EXPECT_TRUE(fwm.calls().empty());
}

}  // namespace
