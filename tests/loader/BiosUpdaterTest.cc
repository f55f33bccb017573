// The SMBIOS-driven BIOS routine: the installed image name it builds from
// the revision text, what it makes of the check, and the dotted-version
// conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoaderKit.h"
#include "Thrown.h"
#include "dev/firmware/SMBiosErr.h"
#include "svc/loader/BiosUpdater.h"

namespace {

using LoaderKit::Answer;

// Adds nothing to LoaderKit::Fixture; the tests below use its recorders fwm and log and its
// setSmbiosRev helper.
class BiosUpdaterCheck : public LoaderKit::Fixture {};

TEST_F(BiosUpdaterCheck, InstalledNameFromTheRevision) {
    // The expected firmware-manager call is this prefix, then the installed digits, then `", "")`,
    // which closes the name and passes the empty layout given at construction.
    const std::string kCheck = "fwm_check_bios_ver(\"ulvareth-bios-6972-61-";
    struct {
        char const* rev;
        char const* installed;  // nullptr: no check
    } const cases[] = {
        {"Maker Build: 1.02.003", "102003"},
        {"Build:  1.02.003x", "102003"},
        {"Build: 1.2.03.004", "1203004"},
        {"Build: 1.02.003 (Build: 2.03.004)", "203004"},
        {"Build: \t 0.00.000", "000000"},  // the firmware manager judges an all-zero version
        {"Build: 1.2.3", nullptr},
        {"Build: 1.02.0030", nullptr},
        {"Build: 1.02.03.0045", nullptr},
        {"Build: x1.02.003", nullptr},
        {"Build:", nullptr},
        {"Build: ", nullptr},
        {"build: 1.02.003", nullptr},
        {"", nullptr},
    };
    // fwm and log are cleared for each revision, so only that case's calls and lines are compared.
    // The cases show that the last "Build: " token wins, that trailing text after the version is
    // dropped, and that the token is case-sensitive.
    for (auto const& c : cases) {
        setSmbiosRev(c.rev);
        fwm.clear();
        log.clear();
        // reboot starts true, so each case proves that update clears it even when no check runs.
        bool reboot = true;
        Hal::BiosUpdater bios("ulvareth-bios-6972-61-", "");
        // update returns true in both branches, because an unusable revision skips the update
        // instead of failing it.
        EXPECT_TRUE(bios.update(reboot)) << c.rev;
        EXPECT_FALSE(reboot) << c.rev;
        if (c.installed != nullptr) {
            EXPECT_EQ(std::vector<std::string>{kCheck + c.installed + "\", \"\")"}, fwm.calls()) << c.rev;
            EXPECT_FALSE(log.has("Currently installed BIOS version unavailable")) << c.rev;
        } else {
            // With no usable version, the firmware manager is never asked, and the skip notice is
            // the only INFO line.
            EXPECT_TRUE(fwm.calls().empty()) << c.rev;
            EXPECT_EQ(
                std::vector<std::string>{"Currently installed BIOS version unavailable. Skipping update."},
                logged(Hal::LOG_LVL_INFO))
                << c.rev;
        }
    }
}

TEST_F(BiosUpdaterCheck, DebugLinesShowWhatWasRead) {
    // The double space and the trailing x show that the debug lines print what was read before the
    // version is cleaned.
    setSmbiosRev("Maker Build:  1.02.003x");
    bool reboot = false;
    Hal::BiosUpdater("p-", "").update(reboot);
    std::vector<std::string> own;
    for (auto const& l : log.all()) {
        if (l.level == Hal::LOG_LVL_DEBUG && l.source == "loader/BiosUpdater") {
            own.push_back(l.text);
        }
    }
    // The token keeps its single space, so the logged version still starts with the second space
    // and ends with the x.
    EXPECT_EQ((std::vector<std::string>{"BIOS rev: [Maker Build:  1.02.003x] Token: [Build: ]\n",
                                        "Version: [ 1.02.003x]\n"}),
              own);
}

// Each Answer is {result, flashed}. Only a result of exactly 1 makes update return true, and only
// a flashed word of exactly 1 sets reboot.
TEST_F(BiosUpdaterCheck, OutcomeOfTheCheck) {
    struct {
        char const* what;
        Answer check;
        bool result;
        bool reboot;
    } const cases[] = {
        {"current", {1, 0}, true, false},
        {"flashed", {1, 1}, true, true},
        {"failed", {0, 0}, false, false},
        {"neither 0 nor 1", {2, 0}, false, false},
        {"a flashed word other than 1", {1, 2}, true, false},
    };
    for (auto const& c : cases) {
        fwm.answer("fwm_check_bios_ver", c.check);
        // reboot starts opposite the expected value, so each case proves that update writes it.
        bool reboot = !c.reboot;
        Hal::BiosUpdater bios("galmuth-bios-7504-xx-", "/usr/firmware/galmuth-rom.layout");
        EXPECT_EQ(c.result, bios.update(reboot)) << c.what;
        EXPECT_EQ(c.reboot, reboot) << c.what;
    }
    // fwm is never cleared here, so at(0) is the first case's call. The prefix is followed by
    // 102003, the version from the fixture's default revision, and the layout path passes through
    // unchanged.
    EXPECT_EQ("fwm_check_bios_ver(\"galmuth-bios-7504-xx-102003\", \"/usr/firmware/galmuth-rom.layout\")",
              fwm.calls().at(0));
}

TEST_F(BiosUpdaterCheck, NoSmbiosTableLeavesTheRoutine) {
    // Zeroing the 64 KiB BIOS area leaves no SMBIOS table. update then throws before it writes
    // reboot or calls the firmware manager.
    mem.clear(HalTest::kBiosAreaAddr, 0x10000);
    bool reboot = true;
    Hal::BiosUpdater bios("p-", "");
    EXPECT_THROW(bios.update(reboot), Hal::SMBiosDetectErr);
    EXPECT_TRUE(reboot);
    EXPECT_TRUE(fwm.calls().empty());
}

// The accepted inputs have either three fields with six digits in all or four fields with seven.
// Every other case yields an empty string.
TEST(BiosUpdaterCnvrtVer, TwoShapesOnly) {
    struct {
        char const* in;
        char const* out;
    } const cases[] = {
        {"1.02.003", "102003"}, {"1.2.03.004", "1203004"}, {"12.34.56", "123456"}, {"1.2.3", ""},
        {"1.02.0030", ""},      {"1.0203.0", "102030"},    {"1..2.003", ""},       {"", ""},
        {"10203.04", ""},       {"1.2.3.4.56", ""},
    };
    for (auto const& c : cases) {
        std::string version = c.in;
        EXPECT_EQ(c.out, Hal::BiosUpdater::cnvrtVer(version)) << c.in;
        // cnvrtVer must leave its argument as it was given.
        EXPECT_EQ(c.in, version);
    }
}

}  // namespace
