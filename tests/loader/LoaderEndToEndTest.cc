// Loader passes on the firmware manager itself, under the fixture root.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LoaderKit.h"
#include "base/CommandRunner.h"
#include "svc/loader/R549LoaderSvc.h"
#include "svc/loader/blade/BaseQ612ChLoaderSvc.h"
#include "svc/loader/tkv/M363LoaderSvc.h"
#include "svc/loader/tkv/R916LoaderSvc.h"

namespace {

// Adds nothing to LoaderKit::Fixture; each test switches it to the real firmware manager.
class LoaderEndToEnd : public LoaderKit::Fixture {};

// With /shared/fwmgr/noupgrade present, the real manager skips every check and logs an INFO line
// naming what it skipped. The Q612 pass ends at the mezzanine loader PIC, so five items are
// skipped, reboot ends false and no command runs.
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
            // Keeps the text between the fixed head and ". Delete", which names the skipped item.
            skipped.push_back(l.substr(at + head.size(), l.find(". Delete") - at - head.size()));
        }
    }
    EXPECT_EQ((std::vector<std::string>{"CAN1 PIC", "CAN2 PIC", "SPR PIC", "BIOS", "mezzanine"}), skipped);
    // The recording runner saw no external command.
    EXPECT_TRUE(cmd.rec().commands().empty());
    EXPECT_TRUE(statusFileGone());
}

// Under the no-upgrade marker every step that reaches the firmware manager
// fails; a step that ends before it still counts.
TEST_F(LoaderEndToEnd, NoUpgradeMarkerOnTheManagementProcessorGeneration) {
    useRealFirmwareManager();
    Hal::Cmd::ScopedRecordingRunner cmd;
    root.write("/shared/fwmgr/noupgrade", "");
    // The cases differ only in loader class and BIOS text. M363 and R916 return false, while the
    // prototype BIOS text returns true. Every case leaves reboot false and removes the status
    // file.
    struct {
        char const* what;
        char const* biosText;
        bool r916;
        bool result;
    } const cases[] = {
        {"M363", "OBJ-1 Build: 7", false, false},
        {"R916", "OBJ-1 Ver:R1.00.W 12", true, false},
        {"R916 prototype", "OBJ-6901-3 Ver:R1.00.W 12", true, true},
    };
    for (auto const& c : cases) {
        std::filesystem::remove(file("/var/run/fwmgr_already_updated"));
        setBiosText(c.biosText);
        // The cast gives both branches of the conditional the same pointer type.
        std::unique_ptr<Hal::LoaderSvc> loader(c.r916 ? static_cast<Hal::LoaderSvc*>(new Hal::R916LoaderSvc)
                                                      : new Hal::M363LoaderSvc);
        bool reboot = true;
        EXPECT_EQ(c.result, loader->update_fw(reboot)) << c.what;
        EXPECT_FALSE(reboot) << c.what;
        EXPECT_TRUE(statusFileGone()) << c.what;
    }
    EXPECT_TRUE(cmd.rec().commands().empty());
}

// With the ROM image present under the root, R549 runs /bin/bios_update with the image and the
// layout. It echoes progress to stderr, logs a NOTICE and sets reboot.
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
    // Only the first recorded command is checked; later checks may record more.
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
