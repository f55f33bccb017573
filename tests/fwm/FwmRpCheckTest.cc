/*
 * Tests the check that compares a remote processor's firmware (a blade's LOP, the own LOP at 255,
 * or the ZRQ at 17) with the image on disk and updates it. The check runs against simulated
 * processors (`rps`), a simulated daemon and, for the own LOP, a pty serial peer. Each test sets
 * up processor versions, an image via `put` and sometimes a failure counter file. It then checks
 * the return value, the log lines by level, how many requests reached the daemon, and whether the
 * counter file exists or what it holds. A return of 1 means the firmware was already current or
 * was updated; 0 means skipped, refused or failed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "FwmLopKit.h"
#include "fwm/fwm.h"

namespace {

using FwmTest::lopImage;
using FwmTest::ver;
using HalSim::SimLopAnswer;
using HalSim::SimLopProcessors;
using HalSim::SimLopSerialPeer;

// Blade 5's LOP, as the daemon addresses it.
const uint8_t kRpBlade5 = 4;
// The disk version in the log ("1.10") matches the version in this file name, so tests that place
// this image expect an update to 1.10.
char const kRpImage[] = FWM_FIRMWARE_DIR "/lop-1.10.hex";
// Failure counter files: a successful update deletes them, a failed one leaves "1" where none was,
// and a count of 3 makes the check refuse to program at all.
char const kRpLopFails[] = "/var/run/fwmgr_lop_fails";
char const kRpZrqFails[] = "/var/run/fwmgr_zrq_fails";

class FwmRpCheckTest : public FwmTest::FwmLopFixture {
protected:
    // How many log lines containing `part` were recorded, counted from the times `timesOf` returns
    // for them.
    std::size_t count(std::string const& part) const { return timesOf(part).size(); }
};

// With no processor and no image, the check still returns 1: it logs the unreadable version and
// "No image found." as errors.
TEST_F(FwmRpCheckTest, CurrentFirmwareOrNoImageNeedsNothing) {
    // Unreadable versions and no image: nothing to do.
    EXPECT_EQ(fwm_check_rp_ver(3, log.fn()), 1);
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "Unable to determine version. Continuing..."));
    EXPECT_EQ(log.at(FWM_LOG_ERR).back(), "No image found.");

    log.clear();
    // Own LOP at 1.10 (its bootloader 1.5 prints as 1.05) against a 1.09 disk image: an older
    // image needs no update.
    rps.addProcessor(0xFF, ver(1, 10), ver(1, 5));
    put(FWM_FIRMWARE_DIR "/lop-1.09.hex", lopImage());
    EXPECT_EQ(fwm_check_rp_ver(255, log.fn()), 1);
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "Current version is 1.10 (bootloader:1.05)"));
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "Found disk version 1.09"));
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "LOP version update not required."));
    EXPECT_EQ(log.all().back().text, "<<<********** LOP **********<<<\n");
    // The own LOP is never probed through the daemon.
    EXPECT_EQ(daemon.requests(SimLopProcessors::kObjOwnSlot, 0xFF), 0u);

    // The chassis controller is probed for its boot loader first.
    log.clear();
    // The ZRQ at 2.01 against a 2.01 image needs nothing, yet it gets exactly one connect request
    // for its boot loader.
    rps.addProcessor(SimLopProcessors::kZrqNode, ver(2, 1), ver(1, 0));
    put(FWM_FIRMWARE_DIR "/zrq-2.01.hex", lopImage());
    EXPECT_EQ(fwm_check_rp_ver(17, log.fn()), 1);
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "ZRQ version update not required."));
    EXPECT_EQ(daemon.requests(SimLopProcessors::kObjConnect, SimLopProcessors::kZrqNode), 1u);
}

TEST_F(FwmRpCheckTest, NoUpgradeMarkerAndUnknownProcessors) {
    // The marker file makes the check return 0 right after the header line, before any request
    // reaches the daemon.
    put(FWM_NOUPGRADE_PATH);
    EXPECT_EQ(fwm_check_rp_ver(17, log.fn()), 0);
    EXPECT_EQ(log.at(FWM_LOG_INFO),
              (std::vector<std::string>{
                  ">>>********** ZRQ **********>>>\n",
                  "/shared/fwmgr/noupgrade found. Skipping ZRQ. Delete this file to enable fw check."}));
    EXPECT_TRUE(daemon.received().empty());

    // 0, 18 and 254 are each rejected with one error naming the number, and none of them sends
    // anything to the daemon.
    for (RP_LOCALE_T rp : {0, 18, 254}) {
        log.clear();
        EXPECT_EQ(check_rp_ver(rp), 0);
        auto errors = log.at(FWM_LOG_ERR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(" - Unknown remote processor " + std::to_string(rp)), std::string::npos);
    }
    EXPECT_TRUE(daemon.received().empty());
}

TEST_F(FwmRpCheckTest, BladeLopUpdatedAndComesBackWithTheImage) {
    rps.addProcessor(kRpBlade5, ver(1, 9), ver(1, 5));
    rps.setImageVersion(kRpBlade5, ver(1, 10));
    put(kRpImage, lopImage(3));
    // A counter of 2 is still below the refusal limit, and the success removes it.
    put(kRpLopFails, "2");
    EXPECT_EQ(fwm_check_rp_ver(5, log.fn()), 1);
    EXPECT_EQ(rps.lines(kRpBlade5).size(), 4u);
    EXPECT_EQ(rps.restarts(kRpBlade5), 1u);
    EXPECT_FALSE(exists(kRpLopFails));
    // Alert lines carry blank lines around the download step and say "DO NOT INTERRUPT"; the
    // prompt lines have no blanks and say "DO NOT POWER DOWN OR INTERRUPT".
    EXPECT_EQ(log.at(FWM_LOG_ALERT), (std::vector<std::string>{
                                         "\nLop Firmware Update In Progress, may take up to 2 Minutes",
                                         "Current version is 1.09 (bootloader:1.05)",
                                         "Updating to disk version 1.10",
                                         "",
                                         "Updating LOP firmware on blade 5... DO NOT INTERRUPT",
                                         "",
                                         "\nVersion 1.10 was loaded. Contacting LOP.",
                                         "",
                                     }));
    EXPECT_EQ(log.at(FWM_LOG_PROMPT),
              (std::vector<std::string>{
                  "\nLop Firmware Update In Progress, may take up to 2 Minutes",
                  "Current version is 1.09 (bootloader:1.05)",
                  "Updating to disk version 1.10",
                  "Updating LOP firmware on blade 5... DO NOT POWER DOWN OR INTERRUPT",
                  "\nVersion 1.10 was loaded. Contacting LOP.",
              }));
    EXPECT_TRUE(log.has(FWM_LOG_NOTICE, "Connect to remote bootloader succeeded"));
    EXPECT_TRUE(log.has(FWM_LOG_NOTICE, "LOP is UP, firmware:1.10, bootloader: 1.05"));
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "LOP firmware was successfully updated to version 1.10"));
}

// Even when the current version equals the image, a processor sitting in its boot loader is
// reprogrammed and restarted once.
TEST_F(FwmRpCheckTest, BladeLopInItsBootLoaderUpdatedAtAnEqualVersion) {
    rps.addProcessor(kRpBlade5, ver(1, 10), ver(1, 5));
    rps.setInBootLoader(kRpBlade5, true);
    rps.setImageVersion(kRpBlade5, ver(1, 10));
    put(kRpImage, lopImage());
    EXPECT_EQ(fwm_check_rp_ver(5, log.fn()), 1);
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "LOP in bootloader mode, forced update to recover"));
    EXPECT_EQ(rps.restarts(kRpBlade5), 1u);
}

TEST_F(FwmRpCheckTest, BladeLopWhoseBootLoaderCannotBeConnectedFailsOnce) {
    rps.addProcessor(kRpBlade5, ver(1, 9), ver(1, 5));
    // Makes every connect to this processor's boot loader fail, so the attempt stops right after
    // the probe.
    rps.forceConnectAnswer(kRpBlade5, SimLopAnswer{0, 2, {}});
    put(kRpImage, lopImage());
    EXPECT_EQ(fwm_check_rp_ver(5, log.fn()), 0);
    EXPECT_TRUE(log.has(FWM_LOG_NOTICE, "Connect to remote bootloader failed"));
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "Fatal error: Unable to program LOP"));
    EXPECT_EQ(read(kRpLopFails), "1");
    // The probe and one attempt; no retry, no waiting for the processor.
    EXPECT_EQ(daemon.requests(SimLopProcessors::kObjConnect, kRpBlade5), 2u);
    EXPECT_FALSE(log.has("Delaying for"));
    EXPECT_FALSE(log.has("Contacting"));
}

TEST_F(FwmRpCheckTest, AttemptThatBreaksOffClearsItsAlertLine) {
    rps.addProcessor(kRpBlade5, ver(1, 9), ver(1, 5));
    rps.setImageVersion(kRpBlade5, ver(1, 10));
    put(kRpImage, lopImage());
    // The first image line gets no answer: the attempt throws mid-download.
    daemon.queueAnswer(SimLopProcessors::kObjProgramLine, kRpBlade5, 0, SimLopAnswer{0, 0, {}, true});
    // The download breaks off at the first image line; the alert log's last entry then is an empty
    // line following the "Updating" line.
    EXPECT_EQ(withClock([] { return check_rp_ver(5); }), 0);
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "Not connected to LOP: No LopCmd reply match found"));
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "Fatal error: Unable to program LOP"));
    std::vector<std::string> const alerts = log.at(FWM_LOG_ALERT);
    ASSERT_GE(alerts.size(), 2u);
    EXPECT_EQ(alerts[alerts.size() - 2], "Updating LOP firmware on blade 5... DO NOT INTERRUPT");
    EXPECT_EQ(alerts.back(), "");
    EXPECT_EQ(read(kRpLopFails), "1");
}

TEST_F(FwmRpCheckTest, FailingAttemptsRetriedSixTimesTenSecondsApart) {
    struct Case {
        RP_LOCALE_T rp;
        char const* image;
        char const* counter;
    };
    // One ZRQ case and one own-LOP case; each image is removed after its case so the next case
    // sees only its own image.
    const Case cases[] = {{17, FWM_FIRMWARE_DIR "/zrq-1.10.hex", kRpZrqFails}, {255, kRpImage, kRpLopFails}};
    SimLopSerialPeer serial;
    if (!serial.start()) {
        GTEST_SKIP() << "no pty on this machine";
    }
    // Garbage answers on the serial line make the own LOP's download fail, while the forced
    // connect answer makes the ZRQ's fail.
    serial.setReply(SimLopSerialPeer::Reply::Garbage);
    rps.addProcessor(SimLopProcessors::kZrqNode, ver(1, 0), ver(1, 0));
    rps.forceConnectAnswer(SimLopProcessors::kZrqNode, SimLopAnswer{0, 2, {}});
    rps.addProcessor(0xFF, ver(1, 0), ver(1, 0));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.rp);
        log.clear();
        put(c.image, lopImage());
        EXPECT_EQ(check_rp_ver(c.rp), 0);
        std::string const name = c.rp == 17 ? "ZRQ" : "LOP";
        EXPECT_EQ(count("Fatal error: Unable to program " + name), 6u);
        auto delays = timesOf("Delaying for 10 seconds");
        auto retries = timesOf("Retrying update (#");
        ASSERT_EQ(retries.size(), 6u);
        ASSERT_EQ(delays.size(), 6u);
        for (std::size_t i = 0; i < retries.size(); ++i) {
            EXPECT_TRUE(log.has(FWM_LOG_NOTICE, "Retrying update (#" + std::to_string(i + 1) + ")"));
            // Each retry is logged exactly 10 s after the delay notice before it, on the fixture's
            // clock.
            EXPECT_EQ(retries[i] - delays[i], std::chrono::seconds(10));
        }
        EXPECT_FALSE(log.has("Contacting"));
        // After six retries the counter is left at "1", since no counter existed when the case
        // began.
        EXPECT_EQ(read(c.counter), "1");
        std::remove(root.file(c.image).c_str());
    }
}

TEST_F(FwmRpCheckTest, UpdateNoLongerRequiredAfterAFailedAttempt) {
    rps.addProcessor(SimLopProcessors::kZrqNode, ver(1, 10), ver(1, 0));
    rps.forceConnectAnswer(SimLopProcessors::kZrqNode, SimLopAnswer{0, 2, {}});
    // The first read still sees the old firmware.
    daemon.queueAnswer(SimLopProcessors::kObjVersions, SimLopProcessors::kZrqNode, 0,
                       SimLopAnswer{0, 0, {1, 0, 1, 0}});
    put(FWM_FIRMWARE_DIR "/zrq-1.10.hex", lopImage());
    put(kRpZrqFails, "1");
    EXPECT_EQ(check_rp_ver(17), 1);
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "ZRQ version update no longer required."));
    EXPECT_FALSE(log.has("Retrying update"));
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "ZRQ firmware was successfully updated to version 1.10"));
    EXPECT_FALSE(exists(kRpZrqFails));
}

TEST_F(FwmRpCheckTest, RestartedProcessorPolledUntilItAnswers) {
    rps.addProcessor(kRpBlade5, ver(1, 9), ver(1, 5));
    rps.setImageVersion(kRpBlade5, ver(1, 10));
    put(kRpImage, lopImage());

    // Up on the fourth poll: three polls of three refused reads each.
    put(kRpLopFails, "1");
    // The comment above this test gives the expected poll count; the result is three logged
    // failures to get firmware info before the processor answers.
    rps.setBoot(kRpBlade5, SimLopProcessors::Boot{9, false, 2});
    EXPECT_EQ(fwm_check_rp_ver(5, log.fn()), 1);
    EXPECT_EQ(count("Unable to get the firmware info on slot 5"), 3u);
    EXPECT_FALSE(exists(kRpLopFails));

    // Back, but with the old firmware.
    log.clear();
    // Re-adding the processor at 1.9 with no image version set leaves it at 1.9 after the
    // download, so the version check after the restart reports failure.
    rps.addProcessor(kRpBlade5, ver(1, 9), ver(1, 5));
    EXPECT_EQ(fwm_check_rp_ver(5, log.fn()), 0);
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "Update to version 1.10 failed."));
    EXPECT_EQ(read(kRpLopFails), "1");
}

TEST_F(FwmRpCheckTest, ProcessorThatNeverAnswersAfterTheDownload) {
    rps.addProcessor(kRpBlade5, ver(1, 9), ver(1, 5));
    rps.setImageVersion(kRpBlade5, ver(1, 10));
    // The processor never comes back: after ten failed reads of its firmware info, the check logs
    // that the processor is down.
    rps.setBoot(kRpBlade5, SimLopProcessors::Boot{SimLopProcessors::kForever, true, 0});
    put(kRpImage, lopImage());
    EXPECT_EQ(withClock([] { return check_rp_ver(5); }), 0);
    EXPECT_EQ(count("Unable to get the firmware info on slot 5"), 10u);
    EXPECT_EQ(log.at(FWM_LOG_ERR).back(), "RP is DOWN. Unable to contact after programming.");
    EXPECT_EQ(read(kRpLopFails), "1");
}

TEST_F(FwmRpCheckTest, RefusedBeforeProgramming) {
    rps.addProcessor(kRpBlade5, ver(1, 9), ver(1, 5));
    put(kRpImage, lopImage());
    // A counter of 3 refuses the update after the version comparison; the "Updating to disk
    // version" alert is still logged.
    put(kRpLopFails, "3");
    EXPECT_EQ(check_rp_ver(5), 0);
    EXPECT_EQ(log.at(FWM_LOG_ERR).back(),
              "too many consecutive firmware update failures (3). Reboot or remove /var/run/fwmgr_lop_fails "
              "to retry.");
    EXPECT_TRUE(log.has(FWM_LOG_ALERT, "Updating to disk version 1.10"));

    log.clear();
    put(kRpLopFails, "2");
    // A line that is not a hex record makes the image invalid; the update is skipped and the
    // counter keeps its old value.
    put(kRpImage, lopImage() + "not a record\n");
    EXPECT_EQ(check_rp_ver(5), 0);
    EXPECT_EQ(log.at(FWM_LOG_ERR).back(),
              "Bitstream file (/usr/firmware/lop-1.10.hex) invalid.  Skip update.");
    EXPECT_EQ(read(kRpLopFails), "2");
    // Only the probes reached the processor.
    EXPECT_EQ(daemon.requests(SimLopProcessors::kObjConnect, kRpBlade5), 2u);
    EXPECT_EQ(daemon.requests(SimLopProcessors::kObjBootLoader, kRpBlade5), 0u);
}

TEST_F(FwmRpCheckTest, OwnLopTakesTheImageOverTheSerialLine) {
    SimLopSerialPeer serial(&rps);
    if (!serial.start()) {
        GTEST_SKIP() << "no pty on this machine";
    }
    rps.addProcessor(0xFF, ver(1, 9), ver(1, 5));
    rps.setImageVersion(0xFF, ver(1, 10));
    put(kRpImage, lopImage(2));
    EXPECT_EQ(fwm_check_rp_ver(255, log.fn()), 1);
    // The serial peer sees an empty line, "download", both records and the end record, in that
    // order.
    EXPECT_EQ(serial.received(), (std::vector<std::string>{"", "download", HalTest::hexRecordLine(8),
                                                           HalTest::hexRecordLine(9), ":00000001FF"}));
    EXPECT_EQ(daemon.requests(SimLopProcessors::kObjBootLoader, 0xFF), 1u);
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "Updating local LOP firmware to /usr/firmware/lop-1.10.hex"));
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "LOP firmware was successfully updated to version 1.10"));

    // Without the daemon the download still runs; the LOP is then not seen.
    log.clear();
    daemon.stop();
    // With the daemon stopped, the serial download still runs; its five lines bring the peer's
    // total to ten, but the processor cannot be contacted afterwards.
    EXPECT_EQ(check_rp_ver(255), 0);
    auto errors = log.at(FWM_LOG_ERR);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(
        log.has(FWM_LOG_ERR, "Trelld socket unavailable or failed (continuing): send to trelld failed"));
    EXPECT_EQ(serial.received().size(), 10u);
    EXPECT_EQ(errors.back(), "RP is DOWN. Unable to contact after programming.");
}

}  // namespace
