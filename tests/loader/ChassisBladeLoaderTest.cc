// The chassis-blade loaders on the recorder: the Q612 pass and its Zembal2
// models, the K657Ch4 mezzanine pass, the recovery loader of detection,
// their chassis PICs and version records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LoaderKit.h"
#include "svc/loader/blade/BaseQ612ChLoaderSvc.h"
#include "svc/loader/blade/K657Ch4LoaderSvc.h"
#include "svc/loader/blade/Q852c1Ru2LoaderSvc.h"
#include "svc/loader/blade/Q916c1Ru2LoaderSvc.h"
#include "svc/loader/blade/VoltrFwRecoverySvc.h"

namespace {

using LoaderKit::Answer;
// Expected call texts in order, compared whole against fwm.calls().
typedef std::vector<std::string> Texts;
using LoaderKit::Script;

// The prompt held while the three CAN PICs are checked; each recorded call carries the prompt in
// effect when it was made.
const char kCanPics[] = "FW Update Do Not Interrupt - Checking CAN PICs";
const char kBios[] = "FW Update Do Not Interrupt - Checking BIOS";

// One call with the prompt it was made under.
typedef std::pair<std::string, std::string> Step;

// Joins the per-step call lists in order, so each case builds its expected sequence from the lists
// below.
Texts concat(std::initializer_list<Texts> parts) {
    Texts out;
    for (Texts const& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// CAN PICs 4, 5 and 6 come first in every Q612 pass, including the second pass of a boot.
const Texts kCanCalls = {"fwm_check_pic_ver(4, 0)", "fwm_check_pic_ver(5, 0)", "fwm_check_pic_ver(6, 0)"};
const Texts kQ612Bios = {"fwm_check_bios_ver(\"zembal-bios-42\", \"\")"};
// The mezzanine and main loader PICs are selectors 1 and 3. The same two PICs reappear as the
// mezzloaderpic and mainloaderpic version records.
const Texts kMezzPic = {"fwm_check_pic_ver(1, 0)"};
const Texts kMainPic = {"fwm_check_pic_ver(3, 0)"};
// TRQ, mezzanine QBRX and main QBRX, in the order the pass checks them, each under its own prompt.
const Texts kQ612Fpgas = {
    "fwm_check_fpga_ver(2, 1, 0, 0, \"/usr/firmware\", 0)",
    "fwm_check_fpga_ver(1, 1, 2, 0, \"/usr/firmware/virtex4_v1_4xnl\", 0)",
    "fwm_check_fpga_ver(1, 3, 1, 0, \"/usr/firmware/virtex4_v1_4xnl\", 0)",
};

class ChassisBladeLoader : public LoaderKit::Fixture {
protected:
    // Pairs each recorded call with its prompt, so the order of the checks and their prompts are
    // verified together.
    std::vector<Step> steps() const {
        std::vector<Step> out;
        for (auto const& c : fwm.all()) {
            out.emplace_back(c.text, c.prompt);
        }
        return out;
    }
};

// With every check answering current, all nine checks run in order and reboot ends false. The
// status file is removed, and the once-per-boot marker is left behind.
TEST_F(ChassisBladeLoader, Q612PassChecksEverythingInOrder) {
    Hal::BaseQ612ChLoaderSvc loader;
    bool reboot = true;
    EXPECT_TRUE(loader.update_fw(reboot));
    EXPECT_FALSE(reboot);
    std::string const p = "FW Update Do Not Interrupt - Checking ";
    EXPECT_EQ((std::vector<Step>{
                  {"fwm_check_pic_ver(4, 0)", kCanPics},
                  {"fwm_check_pic_ver(5, 0)", kCanPics},
                  {"fwm_check_pic_ver(6, 0)", kCanPics},
                  {"fwm_check_bios_ver(\"zembal-bios-42\", \"\")", kBios},
                  {"fwm_check_pic_ver(1, 0)", p + "Mezzanine FPGA PIC"},
                  {"fwm_check_pic_ver(3, 0)", p + "Mainboard FPGA PIC"},
                  {kQ612Fpgas[0], p + "Mezzanine TRQ"},
                  {kQ612Fpgas[1], p + "Mezzanine QBRX"},
                  {kQ612Fpgas[2], p + "Mainboard QBRX"},
              }),
              steps());
    EXPECT_TRUE(statusFileGone());
    EXPECT_TRUE(exists("/var/run/fwmgr_already_updated"));
    EXPECT_TRUE(err.text().empty());  // no alert thread on these blades
}

// The cases show three rules. A second pass runs only the CAN PICs and succeeds even if one fails.
// A flashed BIOS ends the pass at once so the reboot comes first. A failed loader PIC stops the
// pass, while failed CAN PICs, BIOS or FPGAs let the rest run and only turn the result false.
TEST_F(ChassisBladeLoader, Q612PassOutcomes) {
    struct {
        char const* what;
        bool booted;
        Script script;
        Texts calls;
        bool result;
        bool reboot;
    } const cases[] = {
        {"second pass of the boot", true, {}, kCanCalls, true, false},
        {"second pass, CAN PIC failing", true, {{"fwm_check_pic_ver(5,", {0}}}, kCanCalls, true, false},
        {"a new BIOS goes first",
         false,
         {{"fwm_check_bios_ver", {1, 1}}},
         concat({kCanCalls, kQ612Bios}),
         true,
         true},
        {"BIOS check failed",
         false,
         {{"fwm_check_bios_ver", {0, 1}}},
         concat({kCanCalls, kQ612Bios, kMezzPic, kMainPic, kQ612Fpgas}),
         false,
         false},
        {"mezzanine loader PIC failed",
         false,
         {{"fwm_check_pic_ver(1,", {0}}},
         concat({kCanCalls, kQ612Bios, kMezzPic}),
         false,
         false},
        {"main loader PIC failed",
         false,
         {{"fwm_check_pic_ver(3,", {0}}},
         concat({kCanCalls, kQ612Bios, kMezzPic, kMainPic}),
         false,
         false},
        {"a CAN PIC failed",
         false,
         {{"fwm_check_pic_ver(6,", {0}}},
         concat({kCanCalls, kQ612Bios, kMezzPic, kMainPic, kQ612Fpgas}),
         false,
         false},
        {"only the mezzanine QBRX written",
         false,
         {{kQ612Fpgas[1], {1, 1}}},
         concat({kCanCalls, kQ612Bios, kMezzPic, kMainPic, kQ612Fpgas}),
         true,
         true},
        {"TRQ failed, main QBRX written",
         false,
         {{kQ612Fpgas[0], {0}}, {kQ612Fpgas[2], {1, 1}}},
         concat({kCanCalls, kQ612Bios, kMezzPic, kMainPic, kQ612Fpgas}),
         false,
         true},
    };
    // The marker is removed each round, so only the cases marked booted see a second pass.
    for (auto const& c : cases) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        if (c.booted) {
            markBooted();
        }
        LoaderKit::rescript(fwm, c.script);
        Hal::BaseQ612ChLoaderSvc loader;
        // reboot starts opposite the expected value, so each case proves that update_fw writes it.
        bool reboot = !c.reboot;
        EXPECT_EQ(c.result, loader.update_fw(reboot)) << c.what;
        EXPECT_EQ(c.reboot, reboot) << c.what;
        EXPECT_EQ(c.calls, fwm.calls()) << c.what;
        // The status file is gone after every outcome, early stops included.
        EXPECT_TRUE(statusFileGone()) << c.what;
    }
}

// Both models keep the Q612 order but change the TRQ selector and image and the QBRX paths. Their
// BIOS image names end in 72, the build in the BIOS text set below.
TEST_F(ChassisBladeLoader, Zembal2ModelsChangeTheMezzanineAndTheBios) {
    Texts const fpgas = {
        "fwm_check_fpga_ver(3, 1, 1, 0, \"/usr/firmware/trq24\", 0)",
        "fwm_check_fpga_ver(1, 1, 2, 0, \"/usr/firmware/virtex5_faldun\", 0)",
        "fwm_check_fpga_ver(1, 3, 1, 0, \"/usr/firmware/virtex4_v2_4xnl\", 0)",
    };
    struct {
        // The factory returns a base pointer, so update_fw is reached through BaseQ612ChLoaderSvc.
        // The unique_ptr below owns the object.
        std::function<Hal::BaseQ612ChLoaderSvc*()> make;
        char const* bios;
    } const models[] = {
        {[] { return new Hal::Q916c1Ru2LoaderSvc; }, "zembal2-bios-2859-61-72"},
        {[] { return new Hal::Q852c1Ru2LoaderSvc; }, "zembal2-bios-9954-61-72"},
    };
    setBiosText("OBJ-1234 Build: 72");
    for (auto const& m : models) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        // fwm is cleared per model, so each comparison sees just that model's pass.
        fwm.clear();
        std::unique_ptr<Hal::BaseQ612ChLoaderSvc> loader(m.make());
        bool reboot = false;
        EXPECT_TRUE(loader->update_fw(reboot)) << m.bios;
        EXPECT_EQ(concat({kCanCalls,
                          {"fwm_check_bios_ver(\"" + std::string(m.bios) + "\", \"\")"},
                          kMezzPic,
                          kMainPic,
                          fpgas}),
                  fwm.calls());
    }
}

// The chassis PICs are annunciators 1 and 2 (8 and 9) and the fan tray (7). The failing check on 9
// makes the result false, yet the fan tray is still checked and reboot is cleared.
TEST_F(ChassisBladeLoader, ChassisPicsOfAFourSlotChassis) {
    fwm.answer("fwm_check_pic_ver(9,", {0});
    Hal::BaseQ612ChLoaderSvc loader;
    bool reboot = true;
    EXPECT_FALSE(loader.update_chassis_fw(reboot));
    EXPECT_FALSE(reboot);
    EXPECT_EQ((Texts{"fwm_check_pic_ver(8, 0)", "fwm_check_pic_ver(9, 0)", "fwm_check_pic_ver(7, 0)"}),
              fwm.calls());
    // Each entry is the level number followed by the text. The NOTICE checks, at level 5, sit
    // between an opening banner at level 2 and a closing one at level 6.
    EXPECT_EQ((Texts{"2 Chassis firmware update in progress.  Do Not power-off!",
                     "5 Checking annunciator 1 ...", "5 Checking annunciator 2 ...",
                     "5 Checking fan tray ...", "6 Chassis firmware update completed."}),
              log.levelsAndTexts());
    for (auto const& l : log.all()) {
        // Only the NOTICE lines carry a source; the two banner lines have none.
        EXPECT_EQ(l.level == Hal::LOG_LVL_NOTICE, !l.source.empty()) << l.text;
    }
    EXPECT_TRUE(statusFileGone());
}

TEST_F(ChassisBladeLoader, LoaderPicRecordsAppend) {
    // An Answer here is {result, ?, firmware word, boot loader word}. The firmware word 0x0105
    // becomes "1.05", and the boot loader word 0x0120 becomes "1.32" because its low byte is 32.
    fwm.answer("fwm_get_pic_info(1,", {1, 0, 0x0105, 0x0120});
    fwm.answer("fwm_get_pic_info(3,", {1, 0, 0x0203, 0x0121});
    std::vector<Hal::HwVerInfo::Device> records(1);
    records[0].name = "bios";
    Hal::BaseQ612ChLoaderSvc loader;
    loader.getHwVerInfo(records);
    // The two loader PIC records are appended, and the existing bios entry stays first.
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("bios", records[0].name);
    EXPECT_EQ("mezzloaderpic", records[1].name);
    EXPECT_EQ("Norv Mezzanine FPGA Loader", records[1].description);
    EXPECT_EQ(4u, records[1].kind);
    EXPECT_EQ(
        (std::map<std::string, std::string>{{"Boot loader version", "1.32"}, {"Firmware version", "1.05"}}),
        records[1].attributes);
    EXPECT_EQ("mainloaderpic", records[2].name);
    EXPECT_EQ("Norv Main Board FPGA Loader", records[2].description);
    EXPECT_EQ(
        (std::map<std::string, std::string>{{"Boot loader version", "1.33"}, {"Firmware version", "2.03"}}),
        records[2].attributes);
    // Versions come from their caches from now on, and the report marks
    // nothing.
    fwm.clear();
    // records already holds three entries. Only the absence of queries and of the marker is
    // checked on this call.
    loader.getHwVerInfo(records);
    EXPECT_TRUE(fwm.calls().empty());
    EXPECT_FALSE(exists("/var/run/fwmgr_already_updated"));
}

// K657Ch4 checks only its mezzanine loader PIC and two FPGAs. Unlike the Q612 pass, its second
// pass of the boot makes no call at all, and a failed loader PIC stops it before the FPGAs.
TEST_F(ChassisBladeLoader, K657Ch4ChecksItsMezzanine) {
    Texts const fpgas = {
        "fwm_check_fpga_ver(2, 1, 0, 0, \"/usr/firmware\", 0)",
        "fwm_check_fpga_ver(1, 1, 1, 0, \"/usr/firmware/virtex4_v1_4xnl\", 0)",
    };
    struct {
        char const* what;
        bool booted;
        Script script;
        Texts calls;
        bool result;
        bool reboot;
    } const cases[] = {
        {"all current", false, {}, concat({kMezzPic, fpgas}), true, false},
        {"second pass of the boot", true, {}, {}, true, false},
        {"loader PIC failed", false, {{"fwm_check_pic_ver(1,", {0}}}, kMezzPic, false, false},
        {"TRQ failed, QBRX written",
         false,
         {{fpgas[0], {0}}, {fpgas[1], {1, 1}}},
         concat({kMezzPic, fpgas}),
         false,
         true},
    };
    for (auto const& c : cases) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        if (c.booted) {
            markBooted();
        }
        LoaderKit::rescript(fwm, c.script);
        Hal::K657Ch4LoaderSvc loader;
        bool reboot = !c.reboot;
        EXPECT_EQ(c.result, loader.update_fw(reboot)) << c.what;
        EXPECT_EQ(c.reboot, reboot) << c.what;
        EXPECT_EQ(c.calls, fwm.calls()) << c.what;
        EXPECT_TRUE(statusFileGone()) << c.what;
    }

    Hal::K657Ch4LoaderSvc loader;
    bool reboot = true;
    // Having no chassis PICs, it returns false and leaves reboot as it was.
    EXPECT_FALSE(loader.update_chassis_fw(reboot));
    EXPECT_TRUE(reboot);
    fwm.answer("fwm_get_pic_info(1,", {1, 0, 0x0105, 0x0120});
    // Starting from an empty vector, the single record is the mezzanine loader PIC.
    std::vector<Hal::HwVerInfo::Device> records;
    loader.getHwVerInfo(records);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("mezzloaderpic", records[0].name);
    EXPECT_EQ("1.05", records[0].attributes["Firmware version"]);
    EXPECT_EQ("1.32", records[0].attributes["Boot loader version"]);
}

// Even after markBooted, each update_fw call makes one CAN1 PIC check with no prompt set and
// returns that check's success. It never changes reboot, even though every answer reports a flash.
TEST_F(ChassisBladeLoader, RecoveryChecksTheCan1PicOnEveryCall) {
    markBooted();
    Hal::VoltrFwRecoverySvc loader;
    for (bool ok : {true, false}) {
        for (bool flag : {true, false}) {
            fwm.clear();
            fwm.answer("fwm_check_pic_ver(4,", {ok ? 1 : 0, 1});
            bool reboot = flag;
            EXPECT_EQ(ok, loader.update_fw(reboot));
            EXPECT_EQ(flag, reboot);
            ASSERT_EQ(1u, fwm.all().size());
            EXPECT_EQ("fwm_check_pic_ver(4, 0)", fwm.all()[0].text);
            EXPECT_EQ("<none>", fwm.all()[0].prompt);
        }
    }
    bool reboot = true;
    // update_chassis_fw succeeds without touching reboot.
    EXPECT_TRUE(loader.update_chassis_fw(reboot));
    EXPECT_TRUE(reboot);
    std::vector<Hal::HwVerInfo::Device> records(2);
    loader.getHwVerInfo(records);
    // getHwVerInfo adds nothing to the two records already present.
    EXPECT_EQ(2u, records.size());
    EXPECT_TRUE(statusFileGone());
}

}  // namespace
