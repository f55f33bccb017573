/*
 * Exercises the CPLD firmware check against simulated LOP processors and a recording command
 * runner. The check asks the daemon for the running CPLD version and looks in the firmware
 * directory for an image named by the prefix and a hex version. When the image is newer, it runs
 * /bin/cpld_update with that image and the GPIO file. A failure counter file stops a fourth
 * attempt after three failures, and a power-cycle marker file tells whether an earlier update was
 * left untaken. The table test walks each outcome of fwm_check_cpld_ver, and the other tests cover
 * log levels, the failure limit, shell quoting, a marker that cannot be removed, the version query
 * and the no-upgrade marker.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FwmLopKit.h"
#include "base/HalRoot.h"
#include "fwm/fwm.h"

namespace {

using HalSim::SimLopProcessors;

char const kCpldPrefix[] = "k657-cpld";
char const kCpldGpio[] = FWM_FIRMWARE_DIR "/gpio.jed";
char const kCpldFails[] = "/var/run/fwmgr_cpld_fails";
// This is the exact command line expected when the 0x22 image is installed, and plain names reach
// the shell unquoted.
char const kCpldUpdate[] = "/bin/cpld_update /usr/firmware/k657-cpld-0x22.jed /usr/firmware/gpio.jed";

using FwmCpldTest = FwmTest::FwmLopFixture;

TEST_F(FwmCpldTest, RunningVersionAgainstTheImage) {
    // Inputs are the prefix, the running version, the lowest version that may be updated
    // automatically, the images on disk, whether the marker exists, cpld_update's exit code and an
    // optional daemon failure status. Expected are the result, the commands run, one log line and
    // whether the marker remains.
    struct Case {
        char const* name;
        char const* prefix;
        uint8_t running;
        uint16_t lowestAuto;
        std::vector<char const*> images;
        bool marker;
        int exitCode;
        std::optional<uint8_t> daemonStatus;
        int result;
        std::vector<std::string> commands;
        char const* line;
        bool markerAfter;
    };
    // Skips return 0. A current or newer CPLD, a missing image and a successful update return 1.
    // An image at 0x22, below the automatic floor of 0x23, is skipped. With the marker present, a
    // running 0x21 below the image means the last update was not taken, so the update is skipped
    // and the marker kept.
    const Case cases[] = {
        {"no prefix",
         nullptr,
         0x21,
         0,
         {"k657-cpld-0x22.jed"},
         false,
         0,
         std::nullopt,
         0,
         {},
         "Invalid CPLD prefix.  Skip update ...",
         false},
        {"below the lowest automatic version",
         kCpldPrefix,
         0x21,
         0x23,
         {"k657-cpld-0x22.jed"},
         false,
         0,
         std::nullopt,
         0,
         {},
         "The disk version (0x22) does not support auto update. Version 0x23 or higher is required. Skip "
         "update ...",
         false},
        {"current, marker cleared",
         kCpldPrefix,
         0x22,
         0x10,
         {"k657-cpld-0x22.jed"},
         true,
         0,
         std::nullopt,
         1,
         {},
         "Previous CPLD update attempt flag cleared (/.CPLD_POWER_CYCLE_ATTEMPTED)",
         false},
        {"newer running",
         kCpldPrefix,
         0x30,
         0x10,
         {"k657-cpld-0x22.jed"},
         false,
         0,
         std::nullopt,
         1,
         {},
         "CPLD update not required.",
         false},
        {"not taken before the power cycle",
         kCpldPrefix,
         0x21,
         0x10,
         {"k657-cpld-0x22.jed"},
         true,
         0,
         std::nullopt,
         0,
         {},
         "CPLD not updated after previous power cycle. Skip update ...",
         true},
        {"updated",
         kCpldPrefix,
         0x21,
         0x10,
         {"k657-cpld-0x22.jed"},
         false,
         0,
         std::nullopt,
         1,
         {kCpldUpdate},
         "(the system will automatically reboot)",
         false},
        {"update program fails",
         kCpldPrefix,
         0x21,
         0x10,
         {"k657-cpld-0x22.jed"},
         false,
         1,
         std::nullopt,
         0,
         {kCpldUpdate},
         "Update to version 0x22 failed.",
         false},
        {"no image",
         kCpldPrefix,
         0x21,
         0x10,
         {"k657-fpga-0x22.jed"},
         false,
         0,
         std::nullopt,
         1,
         {},
         "No image found.",
         false},
        {"daemon status",
         kCpldPrefix,
         0x21,
         0x10,
         {"k657-cpld-0x22.jed"},
         false,
         0,
         5,
         0,
         {},
         "Unable to get CPLD firmware versions (status: 5)",
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no images, no failure counter and no marker.
        std::filesystem::remove_all(root.file(FWM_FIRMWARE_DIR));
        std::filesystem::remove(root.file(kCpldFails));
        std::filesystem::remove(root.file(FWM_CPLD_MARKER_PATH));
        for (char const* image : c.images) {
            put(std::string(FWM_FIRMWARE_DIR "/") + image, "image");
        }
        if (c.marker) {
            put(FWM_CPLD_MARKER_PATH);
        }
        rps.setCpldVersion(c.running);
        if (c.daemonStatus) {
            // The daemon answers the CPLD object with this status instead of a version.
            rps.failObject(0xFF, SimLopProcessors::kObjCpld, *c.daemonStatus);
        }
        Hal::Cmd::ScopedRecordingRunner rec;
        // This is the exit code reported back for the recorded commands, 1 in the failing case.
        rec.rec().setResult(c.exitCode);
        log.clear();
        daemon.clearReceived();
        EXPECT_EQ(fwm_check_cpld_ver(c.prefix, c.lowestAuto, log.fn(), kCpldGpio), c.result);
        EXPECT_EQ(rec.rec().commands(), c.commands);
        EXPECT_TRUE(log.has(c.line)) << c.line;
        EXPECT_EQ(exists(FWM_CPLD_MARKER_PATH), c.markerAfter);
        // There is exactly one daemon request whenever a prefix is given and none without one, so
        // the prefix is checked before the daemon is asked.
        EXPECT_EQ(daemon.received().size(), c.prefix != nullptr ? 1u : 0u);
        // Only a failed cpld_update leaves a failure counter behind.
        EXPECT_EQ(exists(kCpldFails), c.exitCode != 0);
        // The closing banner is the last log line on every path, skips included.
        EXPECT_EQ(log.all().back().text, "<<<********** CPLD **********<<<\n");
        if (c.daemonStatus) {
            EXPECT_EQ(log.at(FWM_LOG_ERR).back(), "Unable to determine version. Skip update ...");
            rps.clearFaults();
        }
    }
}

TEST_F(FwmCpldTest, UpdateReportedByLevel) {
    put(FWM_FIRMWARE_DIR "/k657-cpld-0x22.jed", "image");
    // cpld_update reports failure along with two lines of output, which end up in the info log.
    cmd.rec().setResult(1, "erasing\nprogramming\n");
    EXPECT_EQ(check_cpld_ver(kCpldPrefix, 0x10, kCpldGpio), 0);
    // The alert is followed by an empty alert line.
    EXPECT_EQ(log.at(FWM_LOG_ALERT), (std::vector<std::string>{"Updating CPLD ... DO NOT POWER DOWN", ""}));
    EXPECT_EQ(log.at(FWM_LOG_PROMPT),
              std::vector<std::string>{"Updating CPLD ... DO NOT POWER DOWN OR INTERRUPT!"});
    EXPECT_EQ(log.at(FWM_LOG_NOTICE),
              (std::vector<std::string>{
                  "Updating CPLD to /usr/firmware/k657-cpld-0x22.jed with GPIO /usr/firmware/gpio.jed",
                  "/bin/cpld_update returns 1"}));
    EXPECT_EQ(log.at(FWM_LOG_CRIT),
              std::vector<std::string>{"CPLD update failed. Check /var/log/pexa for errors"});
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "programming\n"));
    EXPECT_TRUE(log.has(FWM_LOG_DEBUG, std::string("Full command[") + kCpldUpdate + "]"));
    // The running version logged here is 0x21, below the 0x22 image, which is why the update is
    // attempted.
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "Current version is 0x21"));
}

TEST_F(FwmCpldTest, ThreeFailedUpdatesStopTheFourth) {
    put(FWM_FIRMWARE_DIR "/k657-cpld-0x22.jed", "image");
    cmd.rec().setResult(1);
    // Each failed run adds one to the counter: 1, then 2, then 3.
    for (int run = 1; run <= 3; ++run) {
        EXPECT_EQ(check_cpld_ver(kCpldPrefix, 0x10, kCpldGpio), 0);
        EXPECT_EQ(read(kCpldFails), std::to_string(run));
    }
    log.clear();
    cmd.rec().clear();
    // At three failures the fourth run stops before running any command and returns 0.
    EXPECT_EQ(check_cpld_ver(kCpldPrefix, 0x10, kCpldGpio), 0);
    EXPECT_TRUE(cmd.rec().commands().empty());
    EXPECT_EQ(log.at(FWM_LOG_ERR),
              std::vector<std::string>{"too many consecutive firmware update failures (3). Reboot "
                                       "or remove /var/run/fwmgr_cpld_fails to retry."});

    // Once the operator removes the counter, a good update leaves none.
    std::filesystem::remove(root.file(kCpldFails));
    // A counter of 2 is under the limit, so the update runs, and its success deletes the file.
    put(kCpldFails, "2");
    cmd.rec().setResult(0);
    EXPECT_EQ(check_cpld_ver(kCpldPrefix, 0x10, kCpldGpio), 1);
    EXPECT_FALSE(exists(kCpldFails));
}

TEST_F(FwmCpldTest, ImageNameReachesTheShellAsOneWord) {
    // The image name carries a shell separator, yet the check must still find it by its prefix and
    // version.
    put(FWM_FIRMWARE_DIR "/k657-cpld-0x22.jed;reboot", "image");
    EXPECT_EQ(check_cpld_ver(kCpldPrefix, 0x10, kCpldGpio), 1);
    // The whole path is single-quoted, so the shell sees one argument rather than a second
    // command.
    EXPECT_EQ(cmd.rec().commands(),
              std::vector<std::string>{
                  "/bin/cpld_update '/usr/firmware/k657-cpld-0x22.jed;reboot' /usr/firmware/gpio.jed"});
}

TEST_F(FwmCpldTest, MarkerThatCannotBeRemovedStillCurrent) {
    put(FWM_FIRMWARE_DIR "/k657-cpld-0x21.jed", "image");
    // The marker path is a directory holding a file, so removing it fails.
    put(std::string(FWM_CPLD_MARKER_PATH) + "/held", "");
    // The 0x21 image matches the running version, so the result is 1 even though the marker could
    // not be removed.
    EXPECT_EQ(check_cpld_ver(kCpldPrefix, 0x10, kCpldGpio), 1);
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "/.CPLD_POWER_CYCLE_ATTEMPTED found"));
    EXPECT_EQ(log.at(FWM_LOG_ERR), std::vector<std::string>{"Failed to remove /.CPLD_POWER_CYCLE_ATTEMPTED"});
}

TEST_F(FwmCpldTest, VersionRead) {
    rps.setCpldVersion(0x2A);
    uint16_t version = 0xFFFF;
    EXPECT_EQ(fwm_get_cpld_info(log.fn(), &version), 1);
    EXPECT_EQ(version, 0x2A);
    auto got = daemon.received();
    ASSERT_EQ(got.size(), 1u);
    // These are the exact request bytes the daemon received for the version query.
    EXPECT_EQ(got[0].bytes,
              (std::vector<uint8_t>{8, 1, 1, 0, 0, 0, 0x04, 0x10, 1, 14, 0, 0, 0xFF, 0, 0, 0, 0, 0}));
    // The reply socket's path is the rooted form of the trelld CPLD version socket.
    EXPECT_EQ(got[0].sender, Hal::rootedPath("/var/run/trelld.cpld.ver.sock"));
    EXPECT_TRUE(log.has(FWM_LOG_DEBUG, "cpld blade register reply: (len:19)"));

    // A reply with no payload fails on its length and zeroes the version.
    rps.cutPayload(0xFF, SimLopProcessors::kObjCpld, 0);
    log.clear();
    EXPECT_EQ(fwm_get_cpld_info(log.fn(), &version), 0);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(log.at(FWM_LOG_ERR),
              std::vector<std::string>{"Unable to connect to LOP:LOP packet data len mismatch."});

    // With the daemon stopped the send fails, and the version goes from 7 to 0 on this path too.
    daemon.stop();
    log.clear();
    version = 7;
    EXPECT_EQ(fwm_get_cpld_info(log.fn(), &version), 0);
    EXPECT_EQ(version, 0);
    auto errors = log.at(FWM_LOG_ERR);
    ASSERT_EQ(errors.size(), 1u);
    // Only the start of the message is checked, and anything may follow it.
    EXPECT_EQ(errors[0].rfind("Unable to connect to LOP:send to trelld failed", 0), 0u) << errors[0];
}

TEST_F(FwmCpldTest, NoUpgradeMarkerSkipsBeforeTheDaemon) {
    // The no-upgrade marker is checked first: only the opening banner and the skip line are
    // logged, and the daemon is never asked.
    put(FWM_NOUPGRADE_PATH);
    EXPECT_EQ(fwm_check_cpld_ver(kCpldPrefix, 0x10, log.fn(), kCpldGpio), 0);
    EXPECT_EQ(log.at(FWM_LOG_INFO),
              (std::vector<std::string>{
                  ">>>********** CPLD **********>>>\n",
                  "/shared/fwmgr/noupgrade found. Skipping CPLD. Delete this file to enable fw check."}));
    EXPECT_TRUE(daemon.received().empty());
}

}  // namespace
