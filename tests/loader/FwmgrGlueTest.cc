// The glue between the loaders and the firmware manager: the log function
// by message kind, the status file, the once-per-boot marker, the version
// caches and the check wrappers.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "LoaderKit.h"
#include "SimLoaderPic.h"
#include "base/HwBackend.h"
#include "base/SimParport.h"
#include "svc/loader/FwmgrGlue.h"

namespace {

using LoaderKit::Answer;

// Adds nothing to LoaderKit::Fixture; the tests call the glue functions directly against its
// recorders and root.
class FwmgrGlue : public LoaderKit::Fixture {};

// Kind 1 alone writes neither stderr nor a log line; its text goes to the status file. Kinds 6, 7
// and the out-of-range 200 all log at level 7 without stderr. Kinds 2 and 3 are the ones logged
// without a source.
TEST_F(FwmgrGlue, LogRoutesEachKind) {
    struct {
        FWM_LOG_T kind;
        bool toStderr;
        int level;  // -1: no log line
        bool withSource;
    } const cases[] = {
        {0, true, 5, true},  {1, false, -1, false}, {2, true, 0, false},
        {3, true, 3, false}, {4, true, 5, true},    {5, false, 6, true},
        {6, false, 7, true}, {7, false, 7, true},   {200, false, 7, true},
    };
    for (auto const& c : cases) {
        std::string const text = "message of kind " + std::to_string(c.kind);
        // stderr accumulates across cases, so its line count before the call is the baseline.
        size_t const errBefore = err.lines().size();
        log.clear();
        Hal::fwmgr_log(c.kind, text.c_str());
        std::vector<std::string> const errLines = err.lines();
        if (c.toStderr) {
            ASSERT_EQ(errBefore + 1, errLines.size()) << c.kind;
            EXPECT_EQ(text, errLines.back()) << c.kind;
        } else {
            EXPECT_EQ(errBefore, errLines.size()) << c.kind;
        }
        auto const lines = log.all();
        if (c.level < 0) {
            EXPECT_TRUE(lines.empty()) << c.kind;
            // The status file holds the text as given, while each log line gets a line feed
            // appended.
            EXPECT_EQ(text, read("/var/run/fwmgr_status"));
            continue;
        }
        ASSERT_EQ(1u, lines.size()) << c.kind;
        EXPECT_EQ(c.level, lines[0].level) << c.kind;
        EXPECT_EQ(text + "\n", lines[0].text) << c.kind;
        EXPECT_EQ(c.withSource, !lines[0].source.empty()) << c.kind;
    }
}

// A null text does nothing for kinds 0 to 6: no status file, no log line, no stderr.
TEST_F(FwmgrGlue, NullAndEmptyTexts) {
    for (FWM_LOG_T kind = 0; kind <= 6; ++kind) {
        Hal::fwmgr_log(kind, nullptr);
    }
    EXPECT_TRUE(statusFileGone());
    EXPECT_TRUE(log.all().empty());
    EXPECT_TRUE(err.text().empty());

    // An empty prompt is still a prompt; other empty texts say nothing.
    for (FWM_LOG_T kind = 0; kind <= 6; ++kind) {
        Hal::fwmgr_log(kind, "");
    }
    // Only the prompt kind created the file, and its content is the empty text.
    EXPECT_TRUE(exists("/var/run/fwmgr_status"));
    EXPECT_EQ("", read("/var/run/fwmgr_status"));
    EXPECT_TRUE(log.all().empty());
    EXPECT_TRUE(err.text().empty());
}

TEST_F(FwmgrGlue, PromptIsWrittenAsItStandsAndRemoved) {
    Hal::fwmgr_set_prompt("Updating BIOS... DO NOT POWER DOWN OR INTERRUPT!");
    // The status file gets this text verbatim, with %s not expanded, and it replaces the prompt
    // set just before.
    Hal::fwmgr_log(FWM_LOG_PROMPT, "100% of %s done");
    EXPECT_EQ("100% of %s done", read("/var/run/fwmgr_status"));
    // A null prompt removes the status file; a second removal with nothing to remove logs nothing.
    Hal::fwmgr_set_prompt(nullptr);
    EXPECT_TRUE(statusFileGone());
    Hal::fwmgr_set_prompt(nullptr);  // nothing to remove: no complaint
    EXPECT_TRUE(log.all().empty());

    // With /var/run gone the open fails. That gives exactly one ERR line with the function name, a
    // number and the message.
    std::filesystem::remove_all(file("/var/run"));
    Hal::fwmgr_set_prompt("lost");
    auto const errors = logged(Hal::LOG_LVL_ERR);
    ASSERT_EQ(1u, errors.size());
    EXPECT_TRUE(
        std::regex_match(errors[0], std::regex("fwmgr_set_prompt:[0-9]+ - Unable to open status file\\.")))
        << errors[0];
}

// The first call returns false and creates the marker without logging. The second finds it,
// returns true and logs one INFO line naming its full path.
TEST_F(FwmgrGlue, MarkerOncePerBootWhereverTheCachesAre) {
    EXPECT_FALSE(Hal::fwmgr_already_updated());
    EXPECT_TRUE(exists("/var/run/fwmgr_already_updated"));
    EXPECT_TRUE(log.all().empty());
    EXPECT_TRUE(Hal::fwmgr_already_updated());
    EXPECT_EQ(std::vector<std::string>{file("/var/run/fwmgr_already_updated") +
                                       " found. Delete this file or reboot to force fw check."},
              logged(Hal::LOG_LVL_INFO));

    // Another cache directory takes the marker and the caches, never the
    // status file.
    std::filesystem::create_directories(file("/var/cache/fw"));
    Hal::fwmgr_override_cache_path("/var/cache/fw");
    // The new directory holds no marker yet, so the pass is allowed again and the marker is
    // created there.
    EXPECT_FALSE(Hal::fwmgr_already_updated());
    EXPECT_TRUE(exists("/var/cache/fw/fwmgr_already_updated"));
    std::string version;
    Hal::fwmgr_get_arm_info(3, version);
    EXPECT_TRUE(exists("/var/cache/fw/fwmgr_arm_info_3"));
    Hal::fwmgr_log(FWM_LOG_PROMPT, "here");
    EXPECT_EQ("here", read("/var/run/fwmgr_status"));

    // A marker that cannot be made only lets the pass run again.
    Hal::fwmgr_override_cache_path("/nowhere");
    EXPECT_FALSE(Hal::fwmgr_already_updated());
    // Both calls return false: with no marker on disk, every pass runs.
    EXPECT_FALSE(Hal::fwmgr_already_updated());
}

// A loader cache holds one hex word and a line feed. For example "105" is 0x105, giving "1.05",
// and "a64" splits into 10 and 100, giving "10.100". A cache without its line feed counts as
// unreadable. A failed query returns "0.00", writes no cache and leaves an unreadable one as it
// was.
TEST_F(FwmgrGlue, LoaderVersionCache) {
    struct {
        char const* what;
        char const* cached;  // nullptr: no cache file
        Answer device;
        char const* version;
        bool queried;
        char const* cacheAfter;
    } const cases[] = {
        {"cached", "105\n", {}, "1.05", false, "105\n"},
        {"cached, three-digit minor", "a64\n", {}, "10.100", false, "a64\n"},
        {"no cache", nullptr, {1, 0, 0x020C}, "2.12", true, "20c\n"},
        {"unreadable cache", "zz", {1, 0, 0x020C}, "2.12", true, "20c\n"},
        {"cache without its line feed", "105", {1, 0, 0x0106}, "1.06", true, "106\n"},
        {"failed query", nullptr, {0, 0, 0}, "0.00", true, nullptr},
        {"failed query over an unreadable cache", "zz", {0, 0, 0}, "0.00", true, "zz"},
    };
    for (auto const& c : cases) {
        std::filesystem::remove(file("/var/run/fwmgr_arm_info_8"));
        if (c.cached != nullptr) {
            root.write("/var/run/fwmgr_arm_info_8", c.cached);
        }
        fwm.clear();
        log.clear();
        fwm.answer("fwm_get_arm_fpga_loader_info", c.device);
        // version starts as "stale", so every case proves it is overwritten, failures included.
        std::string version = "stale";
        Hal::fwmgr_get_arm_info(8, version);
        EXPECT_EQ(c.version, version) << c.what;
        EXPECT_EQ(c.queried ? std::vector<std::string>{"fwm_get_arm_fpga_loader_info(8)"}
                            : std::vector<std::string>{},
                  fwm.calls())
            << c.what;
        if (c.cacheAfter != nullptr) {
            EXPECT_EQ(c.cacheAfter, read("/var/run/fwmgr_arm_info_8")) << c.what;
        } else {
            EXPECT_FALSE(exists("/var/run/fwmgr_arm_info_8")) << c.what;
        }
        // An ERR line is expected exactly when a cache file existed but a query was still made.
        bool const unreadable = c.cached != nullptr && c.queried;
        EXPECT_EQ(unreadable ? std::vector<std::string>{"fwmgr_get_arm_info - reading " +
                                                        file("/var/run/fwmgr_arm_info_8") + " failed."}
                             : std::vector<std::string>{},
                  [&] {
                      std::vector<std::string> out;
                      for (std::string const& l : logged(Hal::LOG_LVL_ERR)) {
                          // Drops the number after the function name, so the expectation does not
                          // depend on it.
                          out.push_back(std::regex_replace(l, std::regex("^([a-z_]+):[0-9]+"), "$1"));
                      }
                      return out;
                  }())
            << c.what;
    }
    // A failed query is asked again, and the first answer is kept.
    std::filesystem::remove(file("/var/run/fwmgr_arm_info_8"));
    fwm.reset();
    fwm.answer("fwm_get_arm_fpga_loader_info", {0});
    std::string version;
    // The first query fails and leaves no cache. The next succeeds and writes one.
    Hal::fwmgr_get_arm_info(8, version);
    fwm.answer("fwm_get_arm_fpga_loader_info", {1, 0, 0x0107});
    Hal::fwmgr_get_arm_info(8, version);
    EXPECT_EQ("1.07", version);
    // This call is served from the cache, so only two queries are recorded.
    Hal::fwmgr_get_arm_info(8, version);
    EXPECT_EQ("1.07", version);
    EXPECT_EQ(std::vector<std::string>(2, "fwm_get_arm_fpga_loader_info(8)"), fwm.calls());
}

TEST_F(FwmgrGlue, PicAndProcessorCaches) {
    // Answers for any PIC: 0x0205 gives "2.05", and 0x0110 gives "1.16" because its low byte is
    // 16.
    fwm.answer("fwm_get_pic_info", {1, 0, 0x0205, 0x0110});
    fwm.answer("fwm_get_rp_info(255)", {1, 0, 0x0301, 0x0102});
    fwm.answer("fwm_get_rp_info(17)", {1, 0, 0x0407, 0x0103});
    std::string fw, bl;

    root.write("/var/run/fwmgr_pic_info_3", "20c 103\n");
    Hal::fwmgr_get_pic_info(3, fw, bl);
    EXPECT_EQ("2.12 1.03", fw + " " + bl);
    EXPECT_TRUE(fwm.calls().empty());

    // One number is not a PIC cache.
    root.write("/var/run/fwmgr_pic_info_1", "20c\n");
    // A one-number cache is rejected and logged as an error, then re-queried and rewritten with
    // both words.
    Hal::fwmgr_get_pic_info(1, fw, bl);
    EXPECT_EQ("2.05 1.16", fw + " " + bl);
    EXPECT_EQ("205 110\n", read("/var/run/fwmgr_pic_info_1"));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "fwmgr_get_pic_info:"));

    // The processors' selectors are the glue's own: 1 the LOP, anything
    // else the chassis controller; their caches share the PIC caches' names.
    fwm.clear();
    std::filesystem::remove(file("/var/run/fwmgr_pic_info_1"));
    // rp selector 1 queries processor 255 and caches in fwmgr_pic_info_1.
    Hal::fwmgr_get_rp_info(1, fw, bl);
    EXPECT_EQ("3.01 1.02", fw + " " + bl);
    EXPECT_EQ("301 102\n", read("/var/run/fwmgr_pic_info_1"));
    std::filesystem::remove(file("/var/run/fwmgr_pic_info_3"));
    // rp selector 3 queries processor 17 and caches in fwmgr_pic_info_3.
    Hal::fwmgr_get_rp_info(3, fw, bl);
    EXPECT_EQ("4.07 1.03", fw + " " + bl);
    EXPECT_EQ((std::vector<std::string>{"fwm_get_rp_info(255)", "fwm_get_rp_info(17)"}), fwm.calls());

    // A failed query leaves no cache behind: the next call asks again.
    fwm.clear();
    fwm.answer("fwm_get_pic_info(5,", {0});
    fwm.answer("fwm_get_rp_info(17)", {0});
    // Failures leave no cache, so both rounds query again, giving four calls.
    for (int round = 0; round < 2; ++round) {
        Hal::fwmgr_get_pic_info(5, fw, bl);
        EXPECT_EQ("0.00 0.00", fw + " " + bl);
        Hal::fwmgr_get_rp_info(2, fw, bl);
        EXPECT_EQ("0.00 0.00", fw + " " + bl);
    }
    EXPECT_FALSE(exists("/var/run/fwmgr_pic_info_5"));
    EXPECT_FALSE(exists("/var/run/fwmgr_pic_info_2"));
    EXPECT_EQ((std::vector<std::string>{"fwm_get_pic_info(5, 0)", "fwm_get_rp_info(17)",
                                        "fwm_get_pic_info(5, 0)", "fwm_get_rp_info(17)"}),
              fwm.calls());

    // A cache that cannot be written: the version still comes back.
    log.clear();
    // Under "/nowhere" nothing can be cached. Each version is still returned, and each failed
    // write logs an ERR line.
    Hal::fwmgr_override_cache_path("/nowhere");
    Hal::fwmgr_get_pic_info(9, fw, bl);
    EXPECT_EQ("2.05 1.16", fw + " " + bl);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, " - Unable to cache PIC version."));
    Hal::fwmgr_get_arm_info(1, fw);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, " - Unable to cache FPGA Loader version."));
}

// The firmware manager itself, on the simulated parallel port: a loader PIC
// whose boot loader answers without its version leaves no cache behind, and
// the next call asks it again.
TEST_F(FwmgrGlue, ABootLoaderAnsweringWithoutItsVersionIsAskedAgain) {
    // Runs the real firmware manager over the simulated parallel port. The main PIC stays in its
    // boot loader and is set to refuse one packet.
    useRealFirmwareManager();
    Hal::Hw::ScopedSimBackend hw;
    hw.sim().parport().addSouthbridge(0, 7, 0x1100);
    root.write("/dev/parport0", "");
    auto pic = std::make_shared<HalSim::SimLoaderPic>();
    pic->setInBootLoader(true);
    pic->refusePacket(0x00, 1, 0x07);
    hw.sim().parport().attachPic(Hal::Hw::SimParport::kMainPic, pic);
    std::string fw, bl;
    Hal::fwmgr_get_pic_info(PIC_LOCALE_MAIN, fw, bl);
    // The refused packet yields no version, and nothing is cached.
    EXPECT_EQ("0.00 0.00", fw + " " + bl);
    EXPECT_FALSE(exists("/var/run/fwmgr_pic_info_3"));
    Hal::fwmgr_get_pic_info(PIC_LOCALE_MAIN, fw, bl);
    // The retry gets only the boot loader version. The firmware word stays 0, and the cache stores
    // "0 302".
    EXPECT_EQ("0.00 3.02", fw + " " + bl);
    EXPECT_EQ("0 302\n", read("/var/run/fwmgr_pic_info_3"));
    // The PIC sees two packets in all across the two calls.
    EXPECT_EQ(pic->packets().size(), 2u);
}

// rp selectors 1 and 255 both check processor 255. Selector 17 checks itself, and its failed
// answer returns false.
TEST_F(FwmgrGlue, CheckWrappers) {
    fwm.answer("fwm_check_rp_ver(17)", {0});
    EXPECT_TRUE(Hal::fwmgr_update_rp(1));
    EXPECT_TRUE(Hal::fwmgr_update_rp(255));
    EXPECT_FALSE(Hal::fwmgr_update_rp(17));

    fwm.answer("fwm_check_pic_ver(4,", {0, 1});
    // CAN1 fails, yet CAN2 and the SPR PIC are still checked, and the result is false.
    EXPECT_FALSE(Hal::fwmgr_update_can_pics());

    fwm.answer("fwm_check_cpld_ver", {2});
    // A CPLD answer of 2 still returns true, and all three arguments pass through unchanged.
    EXPECT_TRUE(Hal::fwmgr_update_cpld("galmuth-cpld-", 7, "/usr/firmware/galmuth-cpld-gpio.hex"));
    EXPECT_EQ((std::vector<std::string>{
                  "fwm_check_rp_ver(255)",
                  "fwm_check_rp_ver(255)",
                  "fwm_check_rp_ver(17)",
                  "fwm_check_pic_ver(4, 0)",
                  "fwm_check_pic_ver(5, 0)",
                  "fwm_check_pic_ver(6, 0)",
                  "fwm_check_cpld_ver(\"galmuth-cpld-\", 7, \"/usr/firmware/galmuth-cpld-gpio.hex\")",
              }),
              fwm.calls());
}

// Size 2 checks nothing. Size 4 checks 8, 9 and 7. Size 8 checks 13, 14, 11 and 12, each preceded
// by a NOTICE naming the device.
TEST_F(FwmgrGlue, ChassisPicsBySize) {
    struct {
        uint16_t size;
        std::vector<std::string> calls;
        std::vector<std::string> lines;
    } const cases[] = {
        {2, {}, {}},
        {4,
         {"fwm_check_pic_ver(8, 0)", "fwm_check_pic_ver(9, 0)", "fwm_check_pic_ver(7, 0)"},
         {"Checking annunciator 1 ...", "Checking annunciator 2 ...", "Checking fan tray ..."}},
        {8,
         {"fwm_check_pic_ver(13, 0)", "fwm_check_pic_ver(14, 0)", "fwm_check_pic_ver(11, 0)",
          "fwm_check_pic_ver(12, 0)"},
         {"Checking P8 annunciator 1 ...", "Checking P8 annunciator 2 ...", "Checking P8 fan tray 1 ...",
          "Checking P8 fan tray 2 ..."}},
    };
    // The first check of each size fails; the others still run.
    fwm.answer("fwm_check_pic_ver(8,", {0});
    fwm.answer("fwm_check_pic_ver(13,", {0});
    for (auto const& c : cases) {
        fwm.clear();
        log.clear();
        EXPECT_FALSE(Hal::fwmgr_update_can_chassis_pics(c.size)) << c.size;
        EXPECT_EQ(c.calls, fwm.calls()) << c.size;
        EXPECT_EQ(c.lines, logged(Hal::LOG_LVL_NOTICE)) << c.size;
    }
    // With every check answering 1, the eight-slot set returns true.
    fwm.answer("fwm_check_pic_ver", {1});
    EXPECT_TRUE(Hal::fwmgr_update_can_chassis_pics(8));
}

}  // namespace
