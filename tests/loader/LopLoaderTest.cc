// The loaders of the units with their own lights-out processor, on the
// recorder: the Q665 blades and the Galmuth appliances.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoaderKit.h"
#include "svc/loader/GalmuthLoaderSvc.h"
#include "svc/loader/R385LoaderSvc.h"
#include "svc/loader/R549LoaderSvc.h"
#include "svc/loader/blade/Q665LoaderSvc.h"

namespace {

using LoaderKit::Answer;
using LoaderKit::Script;
typedef std::vector<std::string> Texts;

// The full call texts the recorder logs. Script rules match by prefix, so a full text selects
// exactly one call.
const std::string kQ665Bios = "fwm_check_bios_ver(\"ulvareth-bios-6972-61-102003\", \"\")";
const std::string kQ665Fpga = "fwm_check_fpga_ver(7, 3, 1, 2, \"/usr/firmware/qbrxe2_ulvareth\", 0)";
// The Q665 pass runs five checks in this order: BIOS, bridge, the LOP at 255, the ZRQ at 17, then
// the CPLD, one prompt each.
const Texts kQ665Calls = {
    kQ665Bios,
    kQ665Fpga,
    "fwm_check_rp_ver(255)",
    "fwm_check_rp_ver(17)",
    "fwm_check_cpld_ver(\"ulvareth-cpld-\", 33, \"/usr/firmware/ulvareth-cpld-gpio.hex\")",
};
// Galmuth runs three checks: BIOS with a layout file, the LOP, and the CPLD.
const Texts kGalmuthCalls = {
    "fwm_check_bios_ver(\"galmuth-bios-7504-xx-102003\", \"/usr/firmware/galmuth-rom.layout\")",
    "fwm_check_rp_ver(255)",
    "fwm_check_cpld_ver(\"galmuth-cpld-\", 7, \"/usr/firmware/galmuth-cpld-gpio.hex\")",
};

class LopLoader : public LoaderKit::Fixture {};

TEST_F(LopLoader, Q665PassAllFiveSteps) {
    Hal::Q665LoaderSvc loader;
    bool reboot = true;
    EXPECT_TRUE(loader.update_fw(reboot));
    EXPECT_FALSE(reboot);
    EXPECT_EQ(kQ665Calls, fwm.calls());
    std::string const p = "FW Update Do Not Interrupt - Checking ";
    EXPECT_EQ((Texts{p + "BIOS (estimated update time: 3 minutes)", p + "QBRX", p + "local LOP", p + "ZRQ",
                     p + "CPLD"}),
              fwm.prompts());
    EXPECT_TRUE(statusFileGone());
}

// In these scripts the first answer value is success and the second is "written". For example, {1,
// 1} on the BIOS gives a true result with reboot set, and a written but failed bridge still sets
// reboot even though the pass returns false.
TEST_F(LopLoader, Q665Outcomes) {
    struct {
        char const* what;
        bool booted;
        Script script;
        bool result;
        bool reboot;
    } const cases[] = {
        {"second pass of the boot", true, {}, true, false},
        {"bridge failed alone", false, {{kQ665Fpga, {0}}}, false, false},
        {"ZRQ failed", false, {{"fwm_check_rp_ver(17)", {0}}}, false, false},
        {"BIOS flashed", false, {{kQ665Bios, {1, 1}}}, true, true},
        {"bridge written, BIOS current", false, {{kQ665Fpga, {1, 1}}}, true, true},
        {"bridge written and failed, BIOS failed",
         false,
         {{kQ665Fpga, {0, 1}}, {kQ665Bios, {0}}},
         false,
         true},
    };
    for (auto const& c : cases) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        if (c.booted) {
            markBooted();
        }
        LoaderKit::rescript(fwm, c.script);
        Hal::Q665LoaderSvc loader;
        // reboot starts opposite to the expected value, so every case proves that the pass wrote
        // it.
        bool reboot = !c.reboot;
        EXPECT_EQ(c.result, loader.update_fw(reboot)) << c.what;
        EXPECT_EQ(c.reboot, reboot) << c.what;
        // Any case that is not booted runs all five checks, so a failing step does not stop the
        // ones after it.
        EXPECT_EQ(c.booted ? Texts{} : kQ665Calls, fwm.calls()) << c.what;
        EXPECT_TRUE(statusFileGone()) << c.what;
    }
    // The Q665 chassis step succeeds and clears reboot.
    Hal::Q665LoaderSvc loader;
    bool reboot = true;
    EXPECT_TRUE(loader.update_chassis_fw(reboot));
    EXPECT_FALSE(reboot);
}

TEST_F(LopLoader, Q665VersionRecords) {
    struct {
        char const* what;
        Script script;
        Texts versions;  // firmware/boot loader per record
        unsigned errors;
    } const cases[] = {
        {"all read",
         {{"fwm_get_pic_info(10", {1, 0, 0x0105, 0x0001}},
          {"fwm_get_rp_info(255)", {1, 0, 0x0203, 0x0101}},
          {"fwm_get_rp_info(17)", {1, 0, 0x0307, 0x0102}}},
         {"1.05", "2.03/1.01", "3.07/1.02"},
         0},
        {"the LOP's query throws",
         {{"fwm_get_pic_info(10", {1, 0, 0x0105, 0x0001}},
          {"fwm_get_rp_info(255)", Answer::throwing("trelld gone")},
          {"fwm_get_rp_info(17)", {1, 0, 0x0307, 0x0102}}},
         {"1.05", "/", "3.07/1.02"},
         1},
        {"every query throws", {{"fwm_get", Answer::throwing("gone")}}, {"", "/", "/"}, 3},
    };
    for (auto const& c : cases) {
        // The cache files from the previous case are removed, so each case starts without them.
        for (char const* cache : {"fwmgr_pic_info_10", "fwmgr_pic_info_1", "fwmgr_pic_info_2"}) {
            std::filesystem::remove(file(std::string("/var/run/") + cache));
        }
        // "fwm_get" as a prefix matches every query in the last case. Each version word prints as
        // its high byte, a dot, then a two-digit low byte; for example, 0x0203 gives 2.03.
        LoaderKit::rescript(fwm, c.script);
        log.clear();
        std::vector<Hal::HwVerInfo::Device> records(1);
        Hal::Q665LoaderSvc loader;
        loader.getHwVerInfo(records);
        // One placeholder plus three records: the main loader PIC, the LOP, and the ZRQ.
        ASSERT_EQ(4u, records.size()) << c.what;
        EXPECT_EQ((Texts{"mainloaderpic", "lop", "zrq"}),
                  (Texts{records[1].name, records[2].name, records[3].name}))
            << c.what;
        EXPECT_EQ((Texts{"Norv Main Board FPGA Loader", "Norv", "Norv"}),
                  (Texts{records[1].description, records[2].description, records[3].description}))
            << c.what;
        // operator[] inserts a missing key, so the size check after it holds the PIC record to its
        // firmware version alone.
        Texts versions = {records[1].attributes["Firmware version"]};
        EXPECT_EQ(1u, records[1].attributes.size());
        for (int i : {2, 3}) {
            versions.push_back(records[i].attributes["Firmware version"] + "/" +
                               records[i].attributes["Boot loader version"]);
        }
        EXPECT_EQ(c.versions, versions) << c.what;
        // Each failed query logs one ERR line, and a failed LOP or ZRQ query leaves both of its
        // versions empty, which shows as "/".
        EXPECT_EQ(c.errors, logged(Hal::LOG_LVL_ERR).size()) << c.what;
        for (std::string const& e : logged(Hal::LOG_LVL_ERR)) {
            EXPECT_EQ(0u, e.rfind("Unknown HAL error: ", 0)) << e;
        }
        if (c.errors == 0) {
            EXPECT_TRUE(
                log.has(Hal::LOG_LVL_DEBUG, "getHwVerInfo: LOP firmware_ver=2.03 bootloader_ver=1.01"));
            EXPECT_TRUE(
                log.has(Hal::LOG_LVL_DEBUG, "getHwVerInfo: ZRQ firmware_ver=3.07 bootloader_ver=1.02"));
        }
    }
    // Version reports leave the boot's pass unmarked.
    EXPECT_FALSE(exists("/var/run/fwmgr_already_updated"));
}

// All three classes convert to GalmuthLoaderSvc* and are expected to run the same pass.
typedef std::function<Hal::GalmuthLoaderSvc*()> MakeGalmuth;
const MakeGalmuth kGalmuthClasses[] = {
    [] { return new Hal::GalmuthLoaderSvc; },
    [] { return new Hal::R549LoaderSvc; },
    [] { return new Hal::R385LoaderSvc; },
};

TEST_F(LopLoader, GalmuthPassEndsWithItsDonePrompt) {
    for (MakeGalmuth const& make : kGalmuthClasses) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        // Removed along with the marker, so the probe sees nothing left over from the previous
        // class.
        std::filesystem::remove(file("/var/run/fwmgr_status.probe"));
        fwm.reset();
        HalTest::LastPromptProbe probe;
        std::unique_ptr<Hal::GalmuthLoaderSvc> loader(make());
        bool reboot = true;
        EXPECT_TRUE(loader->update_fw(reboot));
        EXPECT_FALSE(reboot);
        EXPECT_EQ(kGalmuthCalls, fwm.calls());
        std::string const p = "FW Update Do Not Interrupt - Checking ";
        EXPECT_EQ((Texts{p + "BIOS (estimated update time: 3 minutes)", p + "LOP", p + "CPLD"}),
                  fwm.prompts());
        // The probe holds the last status text written, the done line, even though the status file
        // is gone afterwards.
        EXPECT_EQ("GalmuthLoaderSvc::update_fw done", probe.text());
        EXPECT_TRUE(statusFileGone());
    }
}

// Every case that is not booted makes all three calls, whichever step fails; only a BIOS that was
// written sets reboot.
TEST_F(LopLoader, GalmuthOutcomes) {
    struct {
        char const* what;
        bool booted;
        Script script;
        bool result;
        bool reboot;
    } const cases[] = {
        {"second pass of the boot", true, {}, true, false},
        {"BIOS failed", false, {{"fwm_check_bios_ver", {0}}}, false, false},
        {"BIOS flashed", false, {{"fwm_check_bios_ver", {1, 1}}}, true, true},
        {"LOP failed", false, {{"fwm_check_rp_ver", {0}}}, false, false},
        {"CPLD failed", false, {{"fwm_check_cpld_ver", {0}}}, false, false},
    };
    for (auto const& c : cases) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        std::filesystem::remove(file("/var/run/fwmgr_status.probe"));
        if (c.booted) {
            markBooted();
        }
        LoaderKit::rescript(fwm, c.script);
        HalTest::LastPromptProbe probe;
        Hal::R549LoaderSvc loader;
        bool reboot = !c.reboot;
        EXPECT_EQ(c.result, loader.update_fw(reboot)) << c.what;
        EXPECT_EQ(c.reboot, reboot) << c.what;
        EXPECT_EQ(c.booted ? Texts{} : kGalmuthCalls, fwm.calls()) << c.what;
        // A booted pass writes no status at all, so the probe stays empty.
        EXPECT_EQ(c.booted ? "" : "GalmuthLoaderSvc::update_fw done", probe.text()) << c.what;
        EXPECT_TRUE(statusFileGone()) << c.what;
    }
    EXPECT_TRUE(err.text().empty());
    // R385's chassis step succeeds and clears reboot.
    Hal::R385LoaderSvc loader;
    bool reboot = true;
    EXPECT_TRUE(loader.update_chassis_fw(reboot));
    EXPECT_FALSE(reboot);
}

// The models' BIOS record, which the pass never reads: made visible here.
template <class Model>
struct GalmuthBiosRecordOf : Model {
    using Hal::GalmuthLoaderSvc::biosInfo;
};

// Brackets show empty fields, so an empty version token reads as "[]".
std::string galmuthBiosRecord(Hal::BiosFwInfo const& info) {
    return "[" + info.imagePrefix + "] [" + info.fallbackToken + "] [" + info.versionToken + "]";
}

// The two subclasses hold the same record, while the base class's record is all empty.
TEST(GalmuthModels, HoldTheFamilysBiosRecord) {
    EXPECT_EQ("[galmuth-bios-7504-xx-] [Build: ] []",
              galmuthBiosRecord(GalmuthBiosRecordOf<Hal::R549LoaderSvc>().biosInfo));
    EXPECT_EQ("[galmuth-bios-7504-xx-] [Build: ] []",
              galmuthBiosRecord(GalmuthBiosRecordOf<Hal::R385LoaderSvc>().biosInfo));
    EXPECT_EQ("[] [] []", galmuthBiosRecord(GalmuthBiosRecordOf<Hal::GalmuthLoaderSvc>().biosInfo));
}

TEST_F(LopLoader, GalmuthVersionRecord) {
    struct {
        Answer query;
        char const* firmware;
        char const* bootLoader;
    } const cases[] = {
        {{1, 0, 0x0203, 0x0101}, "2.03", "1.01"},
        {Answer::throwing("trelld gone"), "", ""},
    };
    for (auto const& c : cases) {
        std::filesystem::remove(file("/var/run/fwmgr_pic_info_1"));
        // Only the LOP query is scripted, and its cache file is removed first so every case asks.
        LoaderKit::rescript(fwm, {{"fwm_get_rp_info(255)", c.query}});
        // Unlike the Q665 test, this vector starts empty, so the single record sits at index 0.
        std::vector<Hal::HwVerInfo::Device> records;
        Hal::R549LoaderSvc loader;
        loader.getHwVerInfo(records);
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("lop", records[0].name);
        EXPECT_EQ(4u, records[0].kind);
        EXPECT_EQ("Norv", records[0].description);
        EXPECT_EQ((std::map<std::string, std::string>{{"Boot loader version", c.bootLoader},
                                                      {"Firmware version", c.firmware}}),
                  records[0].attributes);
    }
    // The log is never cleared in the loop, so this finds the throwing case's line after both
    // cases have run.
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "Unknown HAL error: trelld gone"));
}

}  // namespace
