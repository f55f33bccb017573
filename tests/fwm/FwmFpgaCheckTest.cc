// The FPGA check across simulated reboots: an update written, activated,
// recorded and judged at the next check; a write that fails, a version that
// never loads or never shows in the register; the slot decisions; the TRQ
// judged at once; the check over the lights-out link and the ARM FPGA loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FwmFpgaKit.h"

namespace {

using FwmTest::inOrder;
using HalSim::SimFpgaFlash;
using CheckTexts = std::vector<std::string>;

// The versions as the version register reports them; the records below hold the version in hex
// without leading zeros, so kNew is written as "1000002".
uint32_t const kOld = 0x01000001;
uint32_t const kNew = 0x01000002;
// Both images are padded to fixed lengths, so a written slot can be compared byte for byte against
// what was placed on disk.
std::string const kOldImage = FwmTest::sizedImage("qbrx_virtex_v1.0.0.1", 2000);
std::string const kNewImage = FwmTest::sizedImage("qbrx_virtex_v1.0.0.2", 3000);
// The last-update record for the mezzanine QBRX. The first check writes it before asking for a
// reboot, and the next check reads it to judge the update and then removes it.
char const* const kMezzRecord = FWM_STATE_DIR "/updating_mezz_qbrx";

class FwmFpgaCheckTest : public FwmTest::FwmFpgaPortFixture {
protected:
    FwmFpgaCheckTest() {
        put(std::string(kQbrxDir) + "/qbrx_virtex_v1.0.0.2.bit", kNewImage);
        mezzQbrx.store(1, kOldImage, SimFpgaFlash::kActive);
        mezzQbrx.reboot();
    }
    // What the check changed on the flash: program and set-mode commands.
    size_t writes() { return commandsOf(*mezzPic, 3) + commandsOf(*mezzPic, 17); }
};

// Two checks with a simulated reboot between them: the first writes and activates, and the second
// confirms without touching the flash.
TEST_F(FwmFpgaCheckTest, AnUpdateIsConfirmedAfterTheReboot) {
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(mezzQbrx.file(2), kNewImage);
    EXPECT_EQ(mezzQbrx.mode(2), SimFpgaFlash::kActive);
    EXPECT_EQ(mezzQbrx.file(1), kOldImage);
    // The record is the new version and then the slot that was just activated.
    EXPECT_EQ(read(kMezzRecord), "1000002 2");
    // The fixture starts the flag at 7, so a 1 here shows the check set it and did not just leave
    // it.
    EXPECT_EQ(reboot, 1u);
    // The alert level gets exactly one empty line, not no line at all.
    EXPECT_EQ(log.at(FWM_LOG_ALERT), CheckTexts{""});
    EXPECT_EQ(log.at(FWM_LOG_PROMPT), CheckTexts{"Updating QBRX firmware on mezzanine ... DO NOT INTERRUPT"});
    EXPECT_EQ(log.at(FWM_LOG_CRIT),
              CheckTexts{"QBRX firmware update: the system will automatically reboot to activate slot 2."});
    EXPECT_TRUE(inOrder(log.at(FWM_LOG_INFO),
                        {">>>********** QBRX - mezzanine **********>>>", "No recent update was detected.",
                         "Looking for latest image in dir /usr/firmware/qbrx", "Found version 1.0.0.2.",
                         "Active slot: 1", "Version in active slot: 1.0.0.1", "Inactive slot: 2",
                         "Version in inactive slot: 255.255.255.255", "Disk image is not present on either slot.",
                         "Loading new image onto slot 2...", "Changing slot mode to active...",
                         "<<<********** QBRX - mezzanine **********<<<\n"}));
    // The parallel port is closed again once the check returns.
    EXPECT_EQ(Hal::Fwm::ppDescriptor(), -1);

    // The reboot makes the simulated device load slot 2, so the register now shows kNew.
    mezzQbrx.reboot();
    EXPECT_EQ(mezzQbrx.running(), kNew);
    log.clear();
    size_t const before = writes();
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(log.at(FWM_LOG_NOTICE), CheckTexts{"Successful update to QBRX v1.0.0.2"});
    EXPECT_TRUE(inOrder(log.at(FWM_LOG_INFO),
                        {"Checking last update...", "Attempted update to version 1.0.0.2 was detected.",
                         "Newly active slot: 2", "Checking load status...", "FPGA load succeeded.",
                         "Version in newly active slot: 1.0.0.2",
                         "Getting the version currently loaded on the device...", "Version register: 1.0.0.2",
                         "Firmware is up to date in active slot.",
                         "FPGA firmware is up to date in one of the slots.\n"}));
    EXPECT_FALSE(exists(kMezzRecord));
    EXPECT_EQ(writes(), before);
    // When the check only confirms an update, it clears the reboot flag.
    EXPECT_EQ(reboot, 0u);
}

// Each case injects its fault after slot 2 has been activated and before the reboot that would
// load it, then checks how the next check judges the slot.
TEST_F(FwmFpgaCheckTest, AVersionThatFailsAfterTheRebootIsUndoneOrKept) {
    struct Case {
        char const* name;
        std::function<void()> fault;
        // The result of the second check: 0 when it ends in failure, 1 when the flash is left as
        // intended.
        int result;
        int slot2Mode;
        bool quarantined;
        // In the second case the fault is still set, so the register keeps showing kOld even after
        // one more reboot.
        uint32_t runningAfterNextReboot;
        std::string line;
    };
    Case const cases[] = {
        {"the image does not load", [&] { mezzQbrx.failLoadOf(kNew); }, 0, SimFpgaFlash::kInactive, true, kOld,
         "QBRX update attempt failed. Check /var/log/pexa for errors"},
        {"the register keeps the old version", [&] { mezzQbrx.neverComesUp(kNew); }, 1, SimFpgaFlash::kActive,
         false, kOld, "Updated version is in flash, but FPGA is not updated yet."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts over: faults cleared, slot 1 old and active, slot 2 empty and inactive.
        mezzQbrx.clearFaults();
        mezzQbrx.store(1, kOldImage, SimFpgaFlash::kActive);
        mezzQbrx.store(2, "", SimFpgaFlash::kInactive);
        mezzQbrx.reboot();
        // The first check must activate slot 2; without that, the fault below would test nothing.
        ASSERT_EQ(check(), 1);
        ASSERT_EQ(mezzQbrx.mode(2), SimFpgaFlash::kActive);
        c.fault();
        mezzQbrx.reboot();
        log.clear();
        EXPECT_EQ(check(), c.result);
        EXPECT_TRUE(log.has(c.line));
        EXPECT_EQ(mezzQbrx.mode(2), c.slot2Mode);
        EXPECT_EQ(exists(FWM_STATE_DIR "/qbrx_quarantine"), c.quarantined);
        EXPECT_FALSE(exists(kMezzRecord));
        EXPECT_EQ(reboot, 0u);
        if (c.quarantined) {
            // The quarantine file lists the failed version in the same hex form as the record, one
            // per line.
            EXPECT_EQ(read(FWM_STATE_DIR "/qbrx_quarantine"), "1000002\n");
            // Judged without a look at the disk.
            EXPECT_FALSE(log.has("Looking for latest image"));
            EXPECT_EQ(log.at(FWM_LOG_ERR),
                      (CheckTexts{"FPGA Configuration failed: 5 (DONE signal is low - should be high).",
                                  "QBRX update attempt failed. Check /var/log/pexa for errors",
                                  "Deactivating QBRX newly active slot..."}));
            EXPECT_EQ(log.at(FWM_LOG_CRIT), CheckTexts{"Putting QBRX version 1.0.0.2 in quarantine."});
            // Once slot 2 is deactivated, slot 1 is the boot slot again, which is why the
            // following reboot runs kOld.
            EXPECT_EQ(mezzQbrx.bootSlot(), 1);
        }
        mezzQbrx.reboot();
        EXPECT_EQ(mezzQbrx.running(), c.runningAfterNextReboot);
        std::filesystem::remove(root.file(FWM_STATE_DIR "/qbrx_quarantine"));
    }
}

// One check per starting layout of the two slots, covering whether the disk version has to be
// written, only activated, or left alone.
TEST_F(FwmFpgaCheckTest, WhichSlotTakesTheDiskVersion) {
    std::string const older = FwmTest::sizedImage("qbrx_virtex_v1.0.0.0", 1000);
    struct Case {
        char const* name;
        std::string slot1;
        int mode1;
        std::string slot2;
        int mode2;
        bool quarantined;
        // After the check.
        int active;
        std::string record;
        uint32_t rebootFlag;
        // Whether exactly one program command reached the PIC during this case.
        bool written;
    };
    // Case 2 activates slot 2 without writing and records slot 2. Case 3 has no active slot, so it
    // activates slot 1, which already holds the image; it asks for a reboot but writes no record.
    // Case 4 writes into inactive slot 1 and records slot 1. Case 5 leaves everything as it is.
    Case const cases[] = {
        {"the active slot holds it", kNewImage, SimFpgaFlash::kActive, kOldImage, SimFpgaFlash::kInactive, false, 1,
         "", 0, false},
        {"the inactive slot holds it", kOldImage, SimFpgaFlash::kActive, kNewImage, SimFpgaFlash::kInactive, false, 2,
         "1000002 2", 1, false},
        {"no slot is active", kNewImage, SimFpgaFlash::kLoading, kOldImage, SimFpgaFlash::kInactive, false, 1, "", 1,
         false},
        {"neither holds it, slot 2 active", kOldImage, SimFpgaFlash::kInactive, older, SimFpgaFlash::kActive, false,
         1, "1000002 1", 1, true},
        {"the disk version is quarantined", kOldImage, SimFpgaFlash::kActive, "", SimFpgaFlash::kInactive, true, 1,
         "", 0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The record and the quarantine left by the previous case are removed, so every case is
        // judged alone.
        std::filesystem::remove(root.file(kMezzRecord));
        std::filesystem::remove(root.file(FWM_STATE_DIR "/qbrx_quarantine"));
        if (c.quarantined) {
            // The disk version is on the second line, so a match on any listed line is enough.
            put(FWM_STATE_DIR "/qbrx_quarantine", "1000005\n1000002\n");
        }
        // Slot 2 first: making the boot slot inactive would activate the
        // other one.
        mezzQbrx.store(2, c.slot2, c.mode2);
        mezzQbrx.store(1, c.slot1, c.mode1);
        // Program commands are counted from this point, so the setup of earlier cases does not
        // count.
        size_t const programs = commandsOf(*mezzPic, 3);
        EXPECT_EQ(check(), 1);
        EXPECT_EQ(mezzQbrx.mode(c.active), SimFpgaFlash::kActive);
        EXPECT_EQ(exists(kMezzRecord), !c.record.empty());
        if (!c.record.empty()) {
            EXPECT_EQ(read(kMezzRecord), c.record);
        }
        EXPECT_EQ(reboot, c.rebootFlag);
        EXPECT_EQ(commandsOf(*mezzPic, 3) - programs, c.written ? 1u : 0u);
        // In the quarantine case slot 1 keeps kOldImage, so the image comparison is skipped.
        if (!c.quarantined) {
            EXPECT_EQ(mezzQbrx.file(c.active), kNewImage) << "slot " << c.active;
        }
    }
    // Only the quarantine case can have logged this line, and the log is cleared at the start of
    // each case, so the check runs after the loop.
    EXPECT_TRUE(log.has(FWM_LOG_CRIT,
                        "QBRX - mezzanine Version 1.0.0.2 is in quarantine. (Remove /shared/fwmgr/qbrx_quarantine "
                        "to retry QBRX bitstream update)"));
}

// The slot is activated first and the record write fails after that. The check returns 0 but
// leaves slot 2 active, and it does not log the critical reboot message.
TEST_F(FwmFpgaCheckTest, AnActivationThatCannotBeRecordedFails) {
    // The disk version waits in the inactive slot; the record's place is
    // taken by a directory.
    mezzQbrx.store(2, kNewImage, SimFpgaFlash::kInactive);
    // With a directory at the record's path, the record file cannot be created.
    std::filesystem::create_directories(root.file(kMezzRecord));
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(mezzQbrx.mode(2), SimFpgaFlash::kActive);
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "FPGA firmware is up to date in one of the slots.\n"));
    EXPECT_TRUE(log.at(FWM_LOG_CRIT).empty());
}

// Each case ends the check with result 0 and a cleared reboot flag, before any program or set-mode
// command is sent.
TEST_F(FwmFpgaCheckTest, ChecksThatEndBeforeTheFlash) {
    struct Case {
        char const* name;
        std::function<void()> setUp;
        FWM_FPGA_T kind;
        PIC_LOCALE_T position;
        FWM_TRANSPORT_T transport;
        FWM_LOG_T level;
        std::string line;
    };
    Case const cases[] = {
        {"no-upgrade marker", [&] { put(FWM_NOUPGRADE_PATH); }, FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, FWM_TRANSPORT_PP,
         FWM_LOG_INFO, "/shared/fwmgr/noupgrade found. Skipping FPGA. Delete this file to enable fw check."},
        {"a transport that never opens", [] {}, FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, 3, FWM_LOG_ERR,
         "QBRX - mezzanine updater: could not determine version (check var/log/pexa for errors)"},
        {"no state directory",
         [&] {
             // A regular file at the state directory's path makes creating the directory fail with
             // "File exists".
             std::filesystem::remove_all(root.file(FWM_STATE_DIR));
             put(FWM_STATE_DIR);
         },
         FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, FWM_TRANSPORT_PP, FWM_LOG_ERR,
         "fwm_check_fpga_ver - Unable to create mgmt dir /shared/fwmgr - File exists"},
        {"a loader PIC too old", [&] { mezzPic->setFirmware(0x0600); }, FWM_FPGA_QBRX, PIC_LOCALE_MEZZ,
         FWM_TRANSPORT_PP, FWM_LOG_ERR, "Upgrade to version 6.01 or later."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        port.clearEvents();
        c.setUp();
        size_t const commands = mezzPic->commands().size();
        EXPECT_EQ(fwm_check_fpga_ver(c.kind, c.position, 1, log.fn(), &reboot, c.transport, kQbrxDir, 0), 0);
        EXPECT_EQ(reboot, 0u);
        CheckTexts const lines = log.plain(c.level);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        EXPECT_EQ(commandsOf(*mezzPic, 3) + commandsOf(*mezzPic, 17), 0u);
        EXPECT_EQ(Hal::Fwm::ppDescriptor(), -1);
        // The port stays untouched when the transport is not the parallel port, and also in the
        // no-upgrade case. In the other two cases the port is opened and may carry commands that
        // are not writes.
        if (c.transport != FWM_TRANSPORT_PP || c.line.find("Skipping") != std::string::npos) {
            // The port was never opened.
            EXPECT_EQ(mezzPic->commands().size(), commands);
            EXPECT_TRUE(port.events().empty());
        }
        // Puts the state directory back as a directory, so later cases and fixtures find it.
        if (!std::filesystem::is_directory(root.file(FWM_STATE_DIR))) {
            std::filesystem::remove(root.file(FWM_STATE_DIR));
            std::filesystem::create_directories(root.file(FWM_STATE_DIR));
        }
        std::filesystem::remove(root.file(FWM_NOUPGRADE_PATH));
    }
}

// Five failed opens of transport 3 sleep for five seconds in total on the fake clock, and the
// failure is logged once.
TEST_F(FwmFpgaCheckTest, TheTransportIsTriedFiveTimes) {
    Hal::Time::Duration const before = clock.fake().slept();
    EXPECT_EQ(fwm_check_fpga_ver(FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, 1, log.fn(), &reboot, 3, kQbrxDir, 0), 0);
    EXPECT_EQ(clock.fake().slept() - before, std::chrono::seconds(5));
    EXPECT_EQ(FwmTest::linesEqual(log, FWM_LOG_INFO, "init_transport failed after 5 retries."), 1u);
}

// The TRQ gets no record and no reboot request: the check loads slot 2 at once and judges the
// result in the same call.
TEST_F(FwmFpgaCheckTest, TheTrqIsJudgedInTheSameCall) {
    struct Case {
        char const* name;
        bool failing;
        int result;
        int active;
        // On a failed load the simulated TRQ reports 0 as its running version.
        uint32_t running;
    };
    Case const cases[] = {
        {"a good load", false, 1, 2, kNew},
        {"a load that fails", true, 0, 1, 0},
    };
    // The TRQ image name has no underscore before "ver", unlike the QBRX names.
    put(std::string(kTrqDir) + "/trq_ver1.0.0.2.bit", FwmTest::sizedImage("trq_ver1.0.0.2", 1500));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        trq.clearFaults();
        trq.store(1, SimFpgaFlash::image("trq_ver1.0.0.1"), SimFpgaFlash::kActive);
        trq.store(2, "", SimFpgaFlash::kInactive);
        trq.reboot();
        if (c.failing) {
            trq.failLoadOf(kNew);
        }
        EXPECT_EQ(check(FWM_FPGA_TRQ, PIC_LOCALE_MEZZ, kTrqDir), c.result);
        EXPECT_EQ(reboot, 0u);
        // Both cases load slot 2. They differ only in whether that slot stays active afterwards.
        EXPECT_EQ(trq.loadedSlot(), 2);
        EXPECT_EQ(trq.running(), c.running);
        EXPECT_EQ(trq.mode(c.active), SimFpgaFlash::kActive);
        EXPECT_FALSE(exists(FWM_STATE_DIR "/updating_trq"));
        // A failed load puts the version in quarantine and makes slot 1 active again.
        EXPECT_EQ(exists(FWM_STATE_DIR "/trq_quarantine"), c.failing);
        EXPECT_EQ(log.has(FWM_LOG_NOTICE, "Successful update to TRQ v1.0.0.2"), !c.failing);
        EXPECT_TRUE(log.has(FWM_LOG_INFO, "Loading TRQ bitstream from slot 2..."));
        // Checking the TRQ must not touch the QBRX flash behind the same PIC.
        EXPECT_EQ(mezzQbrx.mode(1), SimFpgaFlash::kActive);
    }
}

// The check over the lights-out link, for the main board's QBRXE2.
class FwmLinkCheckTest : public HalTest::FwmLinkFixture {
protected:
    int check() {
        return fwm_check_fpga_ver(FWM_FPGA_QBRXE2, PIC_LOCALE_MAIN, 1, log.fn(), &reboot, FWM_TRANSPORT_LOP,
                                  "/usr/firmware/qbrxe2", 0);
    }
    // Counts the frames the agent received whose first byte is `cmd`.
    size_t framesOf(uint8_t cmd) {
        size_t n = 0;
        for (auto const& f : agent->frames()) {
            n += f[0] == cmd ? 1 : 0;
        }
        return n;
    }
    // Starts at 7 so that every check visibly overwrites the flag.
    uint32_t reboot = 7;
};

// The write fails on each of three tries. The version is then put in quarantine, and slot 1
// remains the active, unchanged boot slot.
TEST_F(FwmLinkCheckTest, AWriteThatFailsOnEveryTryLeavesTheOldSlotBooting) {
    std::string const old = FwmTest::sizedImage("qbrx_v1.0.0.1", 3000);
    flash.store(1, old, SimFpgaFlash::kActive);
    flash.reboot();
    put("/usr/firmware/qbrxe2/qbrx_v1.0.0.2.bit", FwmTest::sizedImage("qbrx_v1.0.0.2", 9000));
    agent->failAfterBlocks(1, 16);
    EXPECT_EQ(check(), 0);
    // Three 0x12 frames: one for each write attempt.
    EXPECT_EQ(framesOf(0x12), 3u);
    // Only the 7-character version is compared, whatever follows it.
    EXPECT_EQ(read(FWM_STATE_DIR "/qbrxe2_quarantine").substr(0, 7), "1000002");
    // The partly written slot 2 is never activated.
    EXPECT_EQ(flash.mode(2), SimFpgaFlash::kInactive);
    EXPECT_EQ(flash.mode(1), SimFpgaFlash::kActive);
    EXPECT_EQ(flash.file(1), old);
    EXPECT_EQ(reboot, 0u);
    EXPECT_FALSE(exists(FWM_STATE_DIR "/updating_qbrxe2"));
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "Unable to load image into flash."));
    EXPECT_EQ(log.at(FWM_LOG_ALERT), CheckTexts{""});

    // The next check names the quarantine and leaves the flash alone.
    log.clear();
    // Faults are cleared, so only the quarantine can stop the second check.
    agent->clearFaults();
    size_t const frames = agent->frames().size();
    // The second check refuses the update but returns 1.
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(log.at(FWM_LOG_CRIT),
              (CheckTexts{"QBRXE2 - main Version 1.0.0.2 is in quarantine. (Remove /shared/fwmgr/qbrxe2_quarantine "
                          "to retry QBRX bitstream update)",
                          "QBRX bitstream Update aborted."}));
    auto const all = agent->frames();
    // None of the frames sent after the quarantine may be 0x12 or 0x11.
    for (size_t i = frames; i < all.size(); ++i) {
        EXPECT_NE(all[i][0], 0x12);
        EXPECT_NE(all[i][0], 0x11);
    }
    flash.reboot();
    EXPECT_EQ(flash.running(), kOld);
    // The lights-out link is closed once the check returns.
    EXPECT_EQ(Hal::Fwm::lopDescriptor(), -1);
}

TEST_F(FwmLinkCheckTest, NoRecordAtTheSecondMezzanineNoUpdate) {
    // No last-update record can be kept for a QBRXE2 there: an update could
    // never be judged, so none is made.
    flash.store(1, SimFpgaFlash::image("qbrx_v1.0.0.1"), SimFpgaFlash::kActive);
    put("/usr/firmware/qbrxe2/qbrx_v1.0.0.2.bit", FwmTest::sizedImage("qbrx_v1.0.0.2", 3000));
    // The check refuses here before the agent sees any connection, and slot 2 stays empty.
    EXPECT_EQ(fwm_check_fpga_ver(FWM_FPGA_QBRXE2, PIC_LOCALE_MEZZ2, 2, log.fn(), &reboot, FWM_TRANSPORT_LOP,
                                 "/usr/firmware/qbrxe2", 0),
              0);
    EXPECT_EQ(log.plain(FWM_LOG_ERR),
              CheckTexts{"fwm_check_fpga_ver - No last-update record for QBRXE2 on second mezzanine; update refused."});
    EXPECT_EQ(agent->connections(), 0u);
    EXPECT_TRUE(flash.empty(2));
    EXPECT_EQ(reboot, 0u);
}

// The check through the ARM FPGA loader of board 3, on its serial line.
class FwmSerialCheckTest : public HalTest::FwmFixture {
protected:
    // Skipped without a pseudo-terminal, because the loader rig needs one.
    void SetUp() override {
        if (!arm.start()) {
            GTEST_SKIP() << "no pty on this machine";
        }
        // Gives board 3 its ttyACM0 node, which the check looks up before it opens the serial
        // line.
        HalTest::linkTty(root, "ttyACM0", HalTest::usbTtyLink(6, "0000:00:1d.3", 2, 2));
        put("/usr/firmware/qbrx/qbrx_v1.0.0.2.bit", kNewImage);
        arm.flash.store(1, kOldImage, SimFpgaFlash::kActive);
        arm.flash.reboot();
    }
    int check() {
        return fwm_check_fpga_ver(FWM_FPGA_QBRX, PIC_LOCALE_MAIN, 1, log.fn(), &reboot, FWM_TRANSPORT_SERIAL,
                                  "/usr/firmware/qbrx", 3);
    }

    Hal::Time::ScopedFakeSource clock;
    HalTest::FwmArmRig arm;
    // The QBRX version register reads from the loader rig's flash.
    HalTest::FwmPciRegister qbrxRegister{root, arm.flash};
    uint32_t reboot = 7;
};

TEST_F(FwmSerialCheckTest, AnUpdateThroughTheLoader) {
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(arm.flash.file(2), kNewImage);
    EXPECT_EQ(arm.flash.mode(2), SimFpgaFlash::kActive);
    // For the main board the record file name carries "main".
    EXPECT_EQ(read(FWM_STATE_DIR "/updating_main_qbrx"), "1000002 2");
    EXPECT_EQ(reboot, 1u);
    EXPECT_EQ(Hal::Fwm::serialDescriptor(), 0);

    // The loader has no load status: the slot and the register judge.
    arm.flash.reboot();
    log.clear();
    EXPECT_EQ(check(), 1);
    EXPECT_EQ(log.at(FWM_LOG_NOTICE), CheckTexts{"Successful update to QBRX v1.0.0.2"});
    EXPECT_FALSE(log.has("FPGA load succeeded."));
    EXPECT_FALSE(exists(FWM_STATE_DIR "/updating_main_qbrx"));

    // A loader that does not identify itself: nothing to do.
    log.clear();
    // A newer disk version makes sure that only the identity check can stop this update.
    put("/usr/firmware/qbrx/qbrx_v1.0.0.3.bit", FwmTest::sizedImage("qbrx_v1.0.0.3", 500));
    arm.loader.setIdentity("MODEM");
    // An unidentified loader is logged as an error, yet the check still returns 1 and slot 1 keeps
    // the old image.
    EXPECT_EQ(check(), 1);
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "No FPGALoader identified on the box."));
    EXPECT_EQ(arm.flash.file(1), kOldImage);

    // Without the board's loader port there is nothing to open.
    log.clear();
    // Emptying the tty class directory removes the ACM node, and the check returns 0.
    std::filesystem::remove_all(root.file(FWM_TTY_CLASS_DIR));
    std::filesystem::create_directories(root.file(FWM_TTY_CLASS_DIR));
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(log.at(FWM_LOG_ERR), CheckTexts{"Can not find ACM device node for ARM board 3."});
}

}  // namespace
