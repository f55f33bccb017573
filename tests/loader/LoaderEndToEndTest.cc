// Loader passes on the firmware manager itself, under the fixture root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoaderKit.h"
#include "base/CommandRunner.h"
#include "svc/loader/R549LoaderSvc.h"
#include "svc/loader/blade/BaseQ612ChLoaderSvc.h"

namespace {

class LoaderEndToEnd : public LoaderKit::Fixture {};

TEST_F(LoaderEndToEnd, NoUpgradeMarkerFailsEveryCheckWithoutTouchingHardware) {
    useRealFirmwareManager();
    Hal::Cmd::ScopedRecordingRunner cmd;
    root.write("/shared/fwmgr/noupgrade", "");
    Hal::BaseQ612ChLoaderSvc loader;
    bool reboot = true;
    EXPECT_FALSE(loader.update_fw(reboot));
    EXPECT_FALSE(reboot);
    // The checks up to the mezzanine loader PIC, which ends the pass.
    std::vector<std::string> skipped;
    for (std::string const& l : logged(Hal::LOG_LVL_INFO)) {
        std::string const head = "/shared/fwmgr/noupgrade found. Skipping ";
        auto at = l.find(head);
        if (at != std::string::npos) {
            skipped.push_back(l.substr(at + head.size(), l.find(". Delete") - at - head.size()));
        }
    }
    EXPECT_EQ((std::vector<std::string>{"CAN1 PIC", "CAN2 PIC", "SPR PIC", "BIOS", "mezzanine"}), skipped);
    EXPECT_TRUE(cmd.rec().commands().empty());
    EXPECT_TRUE(statusFileGone());
}

TEST_F(LoaderEndToEnd, GalmuthFlashesItsBios) {
    useRealFirmwareManager();
    Hal::Cmd::ScopedRecordingRunner cmd;
    root.write("/usr/firmware/galmuth-bios-7504-xx-102010.rom", "image");
    Hal::R549LoaderSvc loader;
    bool reboot = false;
    // No lights-out daemon answers: the LOP and CPLD checks fail.
    EXPECT_FALSE(loader.update_fw(reboot));
    EXPECT_TRUE(reboot);
    std::vector<std::string> const commands = cmd.rec().commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(
        "/bin/bios_update /usr/firmware/galmuth-bios-7504-xx-102010.rom /usr/firmware/galmuth-rom.layout",
        commands[0]);
    std::string const errText = err.text();
    EXPECT_NE(std::string::npos, errText.find("Updating BIOS... DO NOT POWER DOWN\n"));
    EXPECT_NE(std::string::npos, errText.find("BIOS flashed successfully.\n"));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_NOTICE, "BIOS flashed successfully."));
    EXPECT_TRUE(statusFileGone());
}

}  // namespace
