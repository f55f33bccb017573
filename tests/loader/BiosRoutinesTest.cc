// The BIOS routines the loaders own, read from the BIOS area: which
// revision text and token each uses, the digits it accepts, the image name
// it checks, and how it reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "LoaderKit.h"
#include "dev/firmware/BiosErr.h"
#include "svc/loader/blade/BaseQ612ChLoaderSvc.h"
#include "svc/loader/blade/Zembal2LoaderSvc.h"

namespace {

using LoaderKit::Answer;

// Tests the BIOS checks of BaseQ612ChLoaderSvc and Zembal2LoaderSvc against simulated memory
// holding the BIOS revision text and, optionally, a LinuxBIOS table at 0x500. Each case sets the
// texts, builds a loader and runs its update routine. It then checks the single fwm_check_bios_ver
// call made with the installed image name derived, or that no call was made. The check's answer
// sets the routine's result and reboot flag. A missing memory device throws before any prompt.
class BladeBiosRoutines : public LoaderKit::Fixture {
protected:
    // Writes version and extra version entries into a LinuxBIOS table at 0x500, each ended by a
    // NUL byte.
    void setLinuxBios(std::string const& version, std::string const& extra) {
        mem.put(0x500, HalTest::linuxBiosTable({{HalTest::kLbVersion, version + std::string(1, '\0')},
                                                {HalTest::kLbExtraVersion, extra + std::string(1, '\0')}}));
    }
};

// Which routine, on which texts, checks which image (empty: none).
struct BiosCase {
    char const* what;
    char const* biosText;
    char const* linuxExtra;  // nullptr: no LinuxBIOS table
    // The image name fwm_check_bios_ver must receive; empty means the routine must make no fwm
    // call at all.
    std::string installed;
};

TEST_F(BladeBiosRoutines, Q612ReadsLinuxBiosFirst) {
    // Q612 takes the number after the last "Build: " when it has one to five digits and prefixes
    // "zembal-bios-". A LinuxBIOS extra version "build N" overrides that number, and a table
    // without one means no check.
    BiosCase const cases[] = {
        {"revision text", "OBJ-1234 Build: 42", nullptr, "zembal-bios-42"},
        {"last token counts", "OBJ-1 Build: 7 (Build: 8)", nullptr, "zembal-bios-8"},
        {"five digits", "OBJ-1 Build: 12345", nullptr, "zembal-bios-12345"},
        {"six digits", "OBJ-1 Build: 123456", nullptr, ""},
        {"letters first", "OBJ-1 Build: x42", nullptr, ""},
        {"LinuxBIOS build", "OBJ-1 Build: 42", "build 123", "zembal-bios-123"},
        {"LinuxBIOS without a build", "OBJ-1 Build: 42", "rc2", ""},
    };
    for (BiosCase const& c : cases) {
        setBiosText(c.biosText);
        // Clearing the table area keeps one case's LinuxBIOS table from reaching the next.
        mem.clear(0x500, 0x100);
        if (c.linuxExtra != nullptr) {
            setLinuxBios("2.0", c.linuxExtra);
        }
        fwm.reset();
        log.clear();
        Hal::BaseQ612ChLoaderSvc loader;
        bool reboot = true;
        // With or without a check, the routine returns true and clears the reboot flag.
        EXPECT_TRUE(loader.update_bios(reboot)) << c.what;
        EXPECT_FALSE(reboot) << c.what;
        if (c.installed.empty()) {
            EXPECT_TRUE(fwm.calls().empty()) << c.what;
            EXPECT_TRUE(
                log.has(Hal::LOG_LVL_INFO, "Currently installed BIOS version unavailable. Skipping update."))
                << c.what;
        } else {
            ASSERT_EQ(1u, fwm.all().size()) << c.what;
            EXPECT_EQ("fwm_check_bios_ver(\"" + c.installed + "\", \"\")", fwm.all()[0].text) << c.what;
            EXPECT_EQ("FW Update Do Not Interrupt - Checking BIOS", fwm.all()[0].prompt) << c.what;
        }
    }
}

TEST_F(BladeBiosRoutines, Zembal2ReadsTheRevisionText) {
    // Zembal2 ignores the LinuxBIOS table and appends the number to the prefix it is given. It
    // requires the blank after "Build:" and refuses six digits even with leading zeros.
    BiosCase const cases[] = {
        {"revision text", "OBJ-1234 Build: 72", nullptr, "zembal2-bios-2859-61-72"},
        {"last token counts", "OBJ-1 Build: 7 (Build: 8)", nullptr, "zembal2-bios-2859-61-8"},
        {"LinuxBIOS not consulted", "OBJ-1 Build: 72", "build 123", "zembal2-bios-2859-61-72"},
        {"token needs its blank", "OBJ-1 Build:72", nullptr, ""},
        {"six digits", "OBJ-1 Build: 000001", nullptr, ""},
        {"no revision text", "nothing here", nullptr, ""},
    };
    for (BiosCase const& c : cases) {
        setBiosText(c.biosText);
        mem.clear(0x500, 0x100);
        if (c.linuxExtra != nullptr) {
            setLinuxBios("2.0", c.linuxExtra);
        }
        fwm.reset();
        Hal::Zembal2LoaderSvc loader;
        bool reboot = true;
        EXPECT_TRUE(loader.update_gs_bios(reboot, "zembal2-bios-2859-61-")) << c.what;
        EXPECT_FALSE(reboot) << c.what;
        EXPECT_EQ(c.installed.empty()
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{"fwm_check_bios_ver(\"" + c.installed + "\", \"\")"},
                  fwm.calls())
            << c.what;
    }
}

TEST_F(BladeBiosRoutines, OutcomeOfTheCheck) {
    struct {
        Answer check;
        bool result;
        bool reboot;
    } const cases[] = {
        {{1, 0}, true, false}, {{1, 1}, true, true}, {{0, 1}, false, true}, {{2, 0}, false, false}};
    for (auto const& c : cases) {
        LoaderKit::rescript(fwm, {{"fwm_check_bios_ver", c.check}});
        Hal::Zembal2LoaderSvc zembal2;
        Hal::BaseQ612ChLoaderSvc q612;
        // reboot starts opposite to the expected value, so the routine must set it either way.
        bool reboot = !c.reboot;
        EXPECT_EQ(c.result, zembal2.update_gs_bios(reboot, "p-")) << c.check.result << c.check.flag;
        EXPECT_EQ(c.reboot, reboot);
        reboot = !c.reboot;
        EXPECT_EQ(c.result, q612.update_bios(reboot)) << c.check.result << c.check.flag;
        EXPECT_EQ(c.reboot, reboot);
    }
}

TEST_F(BladeBiosRoutines, UnreadableBiosAreaLeavesBeforeThePrompt) {
    // Without the fake /dev/mem, update_bios throws DevErr with reboot untouched, before any fwm
    // call, and statusFileGone() holds.
    std::filesystem::remove(file("/dev/mem"));
    Hal::BaseQ612ChLoaderSvc loader;
    bool reboot = true;
    EXPECT_THROW(loader.update_bios(reboot), Hal::DevErr);
    EXPECT_TRUE(reboot);
    EXPECT_TRUE(statusFileGone());
    EXPECT_TRUE(fwm.calls().empty());
}

}  // namespace
