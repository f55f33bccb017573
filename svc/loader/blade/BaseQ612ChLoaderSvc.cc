/*
 * Runs the Q612 blade pass. The CAN PICs are checked on every call, before the once-per-boot
 * check. Then come the BIOS, the mezzanine and main loader PICs, and the three FPGAs those PICs
 * load. A BIOS update that needs a reboot ends the pass with success. A loader PIC that fails ends
 * it with failure, because no FPGA behind it can be checked. The TRQ settings and the QBRX image
 * directories live in protected members that later generations set differently. The BIOS step is
 * virtual and reads the installed revision through Bios.
 */
#include "svc/loader/blade/BaseQ612ChLoaderSvc.h"

#include <cstdint>

#include "core/LogDev.h"
#include "dev/firmware/Bios.h"
#include "svc/loader/BiosCheckHlprs.h"
#include "svc/loader/FwmgrGlue.h"
#include "svc/loader/FwmgrPassEnd.h"
#include "svc/loader/LoaderStepHlprs.h"

namespace Hal {

namespace {

char const kSrc[] = "loader/BaseQ612ChLoaderSvc";

char const kPromptCanPics[] = "FW Update Do Not Interrupt - Checking CAN PICs";
char const kPromptBios[] = "FW Update Do Not Interrupt - Checking BIOS";
char const kPromptMezzPic[] = "FW Update Do Not Interrupt - Checking Mezzanine FPGA PIC";
char const kPromptMainPic[] = "FW Update Do Not Interrupt - Checking Mainboard FPGA PIC";

// The version records of the two loader PICs, in report order.
struct LoaderPicRecord {
    PIC_LOCALE_T locale;
    char const* name;
    char const* description;
};
const LoaderPicRecord kLoaderPics[] = {
    {PIC_LOCALE_MEZZ, "mezzloaderpic", "Norv Mezzanine FPGA Loader"},
    {PIC_LOCALE_MAIN, "mainloaderpic", "Norv Main Board FPGA Loader"},
};

}  // namespace

BaseQ612ChLoaderSvc::BaseQ612ChLoaderSvc()
    : trqImageDir("/usr/firmware"),
      mainQbrxImageDir("/usr/firmware/virtex4_v1_4xnl"),
      mezzQbrxImageDir("/usr/firmware/virtex4_v1_4xnl"),
      trqFpgaKind(FWM_FPGA_TRQ),
      trqPciLocale(0) {}

BaseQ612ChLoaderSvc::~BaseQ612ChLoaderSvc() = default;

bool BaseQ612ChLoaderSvc::update_fw(bool& rebootNeeded) {
    rebootNeeded = false;
    FwmgrPassEnd end;
    fwmgr_set_prompt(kPromptCanPics);
    // Checked before the already-updated test, so the CAN PICs run on every call. Their result is
    // dropped when that test returns true.
    bool const canOk = fwmgr_update_can_pics();
    if (fwmgr_already_updated()) {
        return true;
    }

    fwmgr_set_prompt(kPromptBios);
    bool biosFlag = false;
    // The pass goes on past a failed BIOS step but still reports false at the end.
    bool const biosOk = update_bios(biosFlag);
    // A new BIOS first: the rest is checked after the reboot it needs.
    if (biosOk && biosFlag) {
        rebootNeeded = true;
        return true;
    }

    // Without its loader PIC no FPGA of a board can be checked.
    uint32_t picFlag = 0;
    // Mezzanine first, then main. The first failure returns false and skips the main PIC and every
    // FPGA, and the returned reboot flag comes from that failing PIC alone.
    for (auto const& step :
         {std::make_pair(kPromptMezzPic, PIC_LOCALE_MEZZ), std::make_pair(kPromptMainPic, PIC_LOCALE_MAIN)}) {
        if (LoaderStepHlprs::pic(step.first, step.second, picFlag) == 0) {
            rebootNeeded = picFlag != 0;
            return false;
        }
    }

    // The mezzanine QBRX is PCI instance 2 and the main one is instance 1. All three checks use
    // the parallel port and board 0.
    FpgaStep const steps[] = {
        {"FW Update Do Not Interrupt - Checking Mezzanine TRQ", trqFpgaKind, PIC_LOCALE_MEZZ, trqPciLocale,
         FWM_TRANSPORT_PP, trqImageDir, 0},
        {"FW Update Do Not Interrupt - Checking Mezzanine QBRX", FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, 2,
         FWM_TRANSPORT_PP, mezzQbrxImageDir, 0},
        {"FW Update Do Not Interrupt - Checking Mainboard QBRX", FWM_FPGA_QBRX, PIC_LOCALE_MAIN, 1,
         FWM_TRANSPORT_PP, mainQbrxImageDir, 0},
    };
    bool fpgaOk = true;
    for (FpgaStep const& step : steps) {
        uint32_t flag = 0;
        // The check is called before the `&&`, so a failed TRQ still lets both QBRX checks run and
        // fpgaOk stays false.
        fpgaOk = LoaderStepHlprs::fpga(step, flag) != 0 && fpgaOk;
        // A reboot request from any one FPGA sets the flag for the whole pass.
        rebootNeeded = rebootNeeded || flag != 0;
    }
    return fpgaOk && canOk && biosOk;
}

bool BaseQ612ChLoaderSvc::update_chassis_fw(bool& rebootNeeded) {
    rebootNeeded = false;
    {
        LogDev::Ostream os;
        os(LOG_LVL_CRIT, nullptr, 0, true)
            << "Chassis firmware update in progress.  Do Not power-off!" << std::endl;
    }
    // The slot count is fixed at four whatever chassis the blade sits in.
    bool const ok = fwmgr_update_can_chassis_pics(4);
    {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, nullptr, 0, true) << "Chassis firmware update completed." << std::endl;
    }
    return ok;
}

void BaseQ612ChLoaderSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& devices) {
    for (LoaderPicRecord const& r : kLoaderPics) {
        std::string firmware, bootLoader;
        // Not guarded, so an exception here leaves getHwVerInfo with only the records already
        // appended.
        fwmgr_get_pic_info(r.locale, firmware, bootLoader);
        devices.push_back(LoaderStepHlprs::record(
            r.name, 4, r.description, {{"Firmware version", firmware}, {"Boot loader version", bootLoader}}));
    }
}

bool BaseQ612ChLoaderSvc::update_bios(bool& rebootNeeded) {
    Bios bios;
    fwmgr_set_prompt(kPromptBios);
    std::string installed;
    BiosCheckHlprs::guardedRead(kSrc, [&] {
        // A LinuxBIOS unit is known by its LinuxBIOS revision alone.
        std::string rev;
        bios.getLinuxBiosRev(rev);
        char const* token = "build";
        // When the LinuxBIOS revision reads "Unavailable", the plain BIOS revision text is
        // searched for "Build: " instead of "build".
        if (rev == "Unavailable") {
            bios.getStringBiosRev(rev);
            token = "Build: ";
        }
        std::string const digits =
            BiosCheckHlprs::versionAfter(rev, token, BiosCheckHlprs::kLast, BiosCheckHlprs::kDigits);
        // If the digits read are, for example, "1234" and shortNumber accepts them, installed
        // becomes "zembal-bios-1234". Otherwise it stays empty.
        if (BiosCheckHlprs::shortNumber(digits)) {
            installed = "zembal-bios-" + digits;
        }
    });
    return BiosCheckHlprs::checkInstalled(kSrc, installed, std::string(), rebootNeeded, true,
                                          BiosCheckHlprs::kFlagIsFlash);
}

}  // namespace Hal
