// The Mibrel blades' loader on the recorder (the pass with its BIOS rule,
// its alert thread and version record) and its chassis PICs on the
// simulated CAN daemon, with the chassis size from the blade's CPLD.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "LoaderKit.h"
#include "SimBladePic.h"
#include "SimCanDaemon.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/can/VoltraneCpldDev.h"
#include "svc/loader/blade/Q274LoaderSvc.h"
#include "svc/loader/blade/Q274P2LoaderSvc.h"
#include "svc/loader/blade/Q709LoaderSvc.h"
#include "svc/loader/blade/Q709P2LoaderSvc.h"

namespace {

using LoaderKit::Answer;
using LoaderKit::Script;
typedef std::vector<std::string> Texts;

// The three CAN PIC checks come first in every pass, even on the boot's second pass.
const Texts kMibrelCan = {"fwm_check_pic_ver(4, 0)", "fwm_check_pic_ver(5, 0)", "fwm_check_pic_ver(6, 0)"};
// The main and mezzanine QBRX checks differ only in their second and third values; all three
// FPGA-side checks use board 8.
const std::string kArmLoader = "fwm_check_arm_fpga_loader_ver(8)";
const std::string kMainQbrx = "fwm_check_fpga_ver(7, 3, 1, 1, \"/usr/firmware/qbrxe2_mibrel\", 8)";
const std::string kMezzQbrx = "fwm_check_fpga_ver(7, 1, 2, 1, \"/usr/firmware/qbrxe2_mibrel\", 8)";

// An empty bios leaves out the BIOS check, as a prototype pass does; mibrelCalls("") is the three
// PIC checks followed by the loader check and the two QBRX checks.
Texts mibrelCalls(std::string const& bios) {
    Texts out = kMibrelCan;
    if (!bios.empty()) {
        out.push_back("fwm_check_bios_ver(\"" + bios + "\", \"\")");
    }
    out.insert(out.end(), {kArmLoader, kMainQbrx, kMezzQbrx});
    return out;
}

class MibrelLoader : public LoaderKit::Fixture {};

TEST_F(MibrelLoader, PassWithItsPromptsAndAlert) {
    // The alert thread runs while the checks do.
    bool repeated = false;
    Answer loader;
    loader.logs = {{FWM_LOG_ALERT, "Updating ARM FPGA Loader"}};
    // While the ARM loader check is held, the fake clock steps forward until the alert thread
    // repeats the line with one elapsed second on standard error.
    loader.during = [&] {
        HalTest::advanceClockUntil(clock, [&] {
            for (std::string const& l : err.lines()) {
                repeated = repeated || l == "Updating ARM FPGA Loader (elapsed seconds:1)";
            }
            return repeated;
        });
    };
    fwm.answer(kArmLoader, loader);

    Hal::Q274LoaderSvc q274;
    bool reboot = true;
    EXPECT_TRUE(q274.update_fw(reboot));
    EXPECT_FALSE(reboot);
    EXPECT_TRUE(repeated);
    std::string const p = "FW Update Do Not Interrupt - Checking ";
    EXPECT_EQ(mibrelCalls("mibrel-bios-2796-61-102003"), fwm.calls());
    EXPECT_EQ(
        (Texts{p + "CAN PICs", p + "CAN PICs", p + "CAN PICs", p + "BIOS (estimated update time: 3 minutes)",
               p + "ARM FPGA Loader Firmware", p + "Mainboard QBRX", p + "Mezzanine QBRX"}),
        fwm.prompts());
    EXPECT_TRUE(statusFileGone());

    // The pass stopped its alert.
    size_t const lines = err.lines().size();
    clock.advance(std::chrono::seconds(3));
    Hal::fwmgr_log(FWM_LOG_ALERT, "after the pass");
    EXPECT_EQ(lines + 1, err.lines().size());
}

TEST_F(MibrelLoader, PassOutcomes) {
    Script const allFpgaSideFail = {{kArmLoader, {0}}, {kMainQbrx, {0}}, {kMezzQbrx, {0}}};
    // The result is false only when the BIOS check and all three FPGA-side checks fail. Failed PIC
    // checks never count, a written BIOS ends the pass before the FPGA side, and a prototype's
    // skipped BIOS counts as good.
    struct {
        char const* what;
        bool prototype;
        bool booted;
        Script script;
        Texts calls;
        bool result;
        bool reboot;
    } const cases[] = {
        {"second pass of the boot", false, true, {{"fwm_check_pic_ver(4,", {0}}}, kMibrelCan, true, false},
        {"CAN PICs decide nothing",
         false,
         false,
         {{"fwm_check_pic_ver", {0}}},
         mibrelCalls("mibrel-bios-2796-61-102003"),
         true,
         false},
        {"BIOS good, FPGA side failed", false, false, allFpgaSideFail,
         mibrelCalls("mibrel-bios-2796-61-102003"), true, false},
        {"BIOS failed, ARM loader good",
         false,
         false,
         {{"fwm_check_bios_ver", {0}}, {kMainQbrx, {0}}, {kMezzQbrx, {0, 1}}},
         mibrelCalls("mibrel-bios-2796-61-102003"),
         true,
         true},
        {"BIOS failed, all failed",
         false,
         false,
         {{"fwm_check_bios_ver", {0}}, {kArmLoader, {0}}, {kMainQbrx, {0}}, {kMezzQbrx, {0}}},
         mibrelCalls("mibrel-bios-2796-61-102003"),
         false,
         false},
        {"a new BIOS goes first",
         false,
         false,
         {{"fwm_check_bios_ver", {1, 1}}},
         {kMibrelCan[0], kMibrelCan[1], kMibrelCan[2],
          "fwm_check_bios_ver(\"mibrel-bios-2796-61-102003\", \"\")"},
         true,
         true},
        {"prototype: FPGA side failed", true, false, allFpgaSideFail, mibrelCalls(""), true, false},
        {"prototype: loader reboots", true, false, {{kArmLoader, {1, 1}}}, mibrelCalls(""), true, true},
    };
    for (auto const& c : cases) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        if (c.booted) {
            markBooted();
        }
        LoaderKit::rescript(fwm, c.script);
        log.clear();
        std::unique_ptr<Hal::MibrelLoaderSvc> loader(
            c.prototype ? static_cast<Hal::MibrelLoaderSvc*>(new Hal::Q274P2LoaderSvc)
                        : new Hal::Q274LoaderSvc);
        bool reboot = !c.reboot;
        EXPECT_EQ(c.result, loader->update_fw(reboot)) << c.what;
        EXPECT_EQ(c.reboot, reboot) << c.what;
        EXPECT_EQ(c.calls, fwm.calls()) << c.what;
        EXPECT_TRUE(statusFileGone()) << c.what;
        bool const notice = log.has(Hal::LOG_LVL_NOTICE,
                                    "This is a prototype hardware unit.  Automatic BIOS update is "
                                    "unavailable.  Please manually check for necessary BIOS update.");
        // The notice is logged only on a prototype's first pass of the boot.
        EXPECT_EQ(c.prototype && !c.booted, notice) << c.what;
    }
}

TEST_F(MibrelLoader, PrototypeNoticeBetweenItsBanners) {
    Hal::Q709P2LoaderSvc loader;
    bool reboot = false;
    loader.update_fw(reboot);
    Texts own;
    for (auto const& l : log.all()) {
        // Keeps only this loader's own lines, as level number and text without the trailing line
        // feed: the notice comes out at 5 and the banners at 6.
        if (l.source == "loader/MibrelLoaderSvc") {
            own.push_back(std::to_string(l.level) + " " + l.text.substr(0, l.text.size() - 1));
        }
    }
    EXPECT_EQ(
        (Texts{"6 <<<********** BIOS **********<<<",
               "5 This is a prototype hardware unit.  Automatic BIOS update is unavailable.  Please manually "
               "check for necessary BIOS update.",
               "6 >>>********** BIOS **********>>>"}),
        own);
}

TEST_F(MibrelLoader, ModelsCheckTheirBiosLine) {
    Hal::Q709LoaderSvc q709;
    bool reboot = false;
    q709.update_fw(reboot);
    // Q709 runs the same calls as Q274, with its own BIOS image.
    EXPECT_EQ(mibrelCalls("mibrel-bios-6912-61-102003"), fwm.calls());
}

// The answer's third value, 0x0102, prints as version 1.02; a throwing query leaves the version
// empty and logs one ERR line.
TEST_F(MibrelLoader, VersionRecordOfTheArmLoader) {
    struct {
        Answer query;
        char const* version;
        bool error;
    } const cases[] = {
        {{1, 0, 0x0102}, "1.02", false},
        {Answer::throwing("serial line gone"), "", true},
    };
    for (auto const& c : cases) {
        // The cache file is removed so each case queries the recorder.
        std::filesystem::remove(file("/var/run/fwmgr_arm_info_8"));
        LoaderKit::rescript(fwm, {{"fwm_get_arm_fpga_loader_info(8)", c.query}});
        log.clear();
        std::vector<Hal::HwVerInfo::Device> records(1);
        Hal::Q274LoaderSvc loader;
        loader.getHwVerInfo(records);
        ASSERT_EQ(2u, records.size());
        EXPECT_EQ("mainloaderpic", records[1].name);
        EXPECT_EQ(4u, records[1].kind);
        EXPECT_EQ("Norv Main Board FPGA Loader", records[1].description);
        EXPECT_EQ((std::map<std::string, std::string>{{"Firmware version", c.version}}),
                  records[1].attributes);
        EXPECT_EQ(c.error ? Texts{"Unknown HAL error: serial line gone"} : Texts{}, logged(Hal::LOG_LVL_ERR));
    }
    EXPECT_FALSE(exists("/var/run/fwmgr_already_updated"));
}

// The loader's chassis step with the blade's own command device and CPLD,
// as update_chassis_fw runs it on the process's instances.
class OpenMibrel : public Hal::Q274LoaderSvc {
public:
    using Hal::Q274LoaderSvc::updateChassisPics;
};

// Runs the chassis step against the simulated CAN daemon, with the blade's own PIC attached as 1
// to answer for the CPLD.
class MibrelChassis : public LoaderKit::Fixture {
protected:
    // The PIC is attached before the daemon starts; a failed start stops the test.
    void SetUp() override {
        daemon.attachPic(1, &ownPic);
        ASSERT_TRUE(daemon.start());
    }
    void TearDown() override { daemon.stop(); }

    // A CPLD image of revision 0x24 whose size bits say `slots`.
    static std::vector<uint8_t> cpldOf(unsigned slots) {
        // Byte 8 holds the revision. Byte 9 set to 0x08 means four slots and clear means eight, so
        // any slots value other than 8 gives four.
        std::vector<uint8_t> b(16, 0);
        b[8] = 0x24;
        b[9] = slots == 8 ? 0x00 : 0x08;
        return b;
    }

    HalSim::SimCanDaemon daemon;
    HalSim::SimBladePic ownPic{14};
};

// hostId 13 gives slot 13 / 4 + 1 = 4, which selects PICs 8, 9, 7 in a four-slot chassis or 13,
// 14, 11, 12 in an eight-slot one. hostId 40 gives slot 11, which is logged as bad, and nothing is
// checked.
TEST_F(MibrelChassis, ChassisSizeFromTheCpld) {
    struct {
        char const* what;
        uint8_t hostId;  // the blade's slot is hostId / 4 + 1
        unsigned slots;
        Texts calls;
        bool result;
    } const cases[] = {
        {"four slots",
         13,
         4,
         {"fwm_check_pic_ver(8, 0)", "fwm_check_pic_ver(9, 0)", "fwm_check_pic_ver(7, 0)"},
         true},
        {"eight slots",
         13,
         8,
         {"fwm_check_pic_ver(13, 0)", "fwm_check_pic_ver(14, 0)", "fwm_check_pic_ver(11, 0)",
          "fwm_check_pic_ver(12, 0)"},
         true},
        {"a slot past eight", 40, 8, {}, false},
    };
    for (auto const& c : cases) {
        daemon.setIds(1, {c.hostId, 14, 15});
        ownPic.setCpld(cpldOf(c.slots));
        Hal::MkCanPicCmdDev<1040, false, 1> pic;
        Hal::VoltraneCpldDev cpld;
        fwm.reset();
        log.clear();
        OpenMibrel loader;
        bool reboot = true;
        EXPECT_EQ(c.result, loader.updateChassisPics(pic, cpld, reboot)) << c.what;
        // reboot ends false even when the slot is bad.
        EXPECT_FALSE(reboot) << c.what;
        EXPECT_EQ(c.calls, fwm.calls()) << c.what;
        EXPECT_EQ(!c.calls.empty(), log.has(Hal::LOG_LVL_INFO, "Chassis firmware update completed."))
            << c.what;
        // The CRIT warning is logged before the slot is read, so even the failing case has it.
        EXPECT_TRUE(log.has(Hal::LOG_LVL_CRIT, "Chassis firmware update in progress.  Do Not power-off!"))
            << c.what;
        EXPECT_EQ(c.calls.empty()
                      ? Texts{"update_chassis_fw: VoltraneCpldDev: Read bad slot number from Cpld (11)\n"}
                      : Texts{},
                  logged(Hal::LOG_LVL_ERR))
            << c.what;
    }
}

// update_chassis_fw uses the process's own devices. The failing first PIC check makes it return
// false, yet all four checks still run.
TEST_F(MibrelChassis, ProcessInstancesAndAFailedCheck) {
    ownPic.setCpld(cpldOf(8));
    fwm.answer("fwm_check_pic_ver(13,", {0});
    Hal::Q274LoaderSvc loader;
    bool reboot = true;
    EXPECT_FALSE(loader.update_chassis_fw(reboot));
    EXPECT_FALSE(reboot);
    EXPECT_EQ(4u, fwm.calls().size());
}

}  // namespace
