/*
 * Runs the mezzanine-only pass of the K657 chassis blade. After the once-per-boot test, the
 * mezzanine loader PIC is checked first. If it fails, the pass ends with false and the reboot flag
 * that PIC gave. Otherwise the TRQ and QBRX FPGAs are each checked, and any reboot flag is
 * collected. This pass never starts the alert thread.
 */
#include "svc/loader/blade/K657Ch4LoaderSvc.h"

#include <cstdint>

#include "svc/loader/FwmgrGlue.h"
#include "svc/loader/FwmgrPassEnd.h"
#include "svc/loader/LoaderStepHlprs.h"

namespace Hal {

K657Ch4LoaderSvc::K657Ch4LoaderSvc()
    : trqImageDir("/usr/firmware"), qbrxImageDir("/usr/firmware/virtex4_v1_4xnl") {}

K657Ch4LoaderSvc::~K657Ch4LoaderSvc() = default;

bool K657Ch4LoaderSvc::update_fw(bool& rebootNeeded) {
    rebootNeeded = false;
    FwmgrPassEnd end;
    if (fwmgr_already_updated()) {
        return true;
    }
    uint32_t picFlag = 0;
    if (LoaderStepHlprs::pic("FW Update Do Not Interrupt - Checking Mezzanine FPGA PIC", PIC_LOCALE_MEZZ,
                             picFlag) == 0) {
        rebootNeeded = picFlag != 0;
        return false;
    }
    // Unlike the Q612 blades', this mezzanine's QBRX is PCI instance 1.
    FpgaStep const steps[] = {
        {"FW Update Do Not Interrupt - Checking Mezzanine TRQ", FWM_FPGA_TRQ, PIC_LOCALE_MEZZ, 0,
         FWM_TRANSPORT_PP, trqImageDir, 0},
        {"FW Update Do Not Interrupt - Checking Mezzanine QBRX", FWM_FPGA_QBRX, PIC_LOCALE_MEZZ, 1,
         FWM_TRANSPORT_PP, qbrxImageDir, 0},
    };
    bool ok = true;
    for (FpgaStep const& step : steps) {
        uint32_t flag = 0;
        // The check runs before the `&&`, so a failed TRQ does not skip the QBRX.
        ok = LoaderStepHlprs::fpga(step, flag) != 0 && ok;
        rebootNeeded = rebootNeeded || flag != 0;
    }
    return ok;
}

bool K657Ch4LoaderSvc::update_chassis_fw(bool& /*rebootNeeded*/) {
    return false;
}

void K657Ch4LoaderSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& devices) {
    std::string firmware, bootLoader;
    // Not guarded: an exception here appends no record.
    fwmgr_get_pic_info(PIC_LOCALE_MEZZ, firmware, bootLoader);
    devices.push_back(
        LoaderStepHlprs::record("mezzloaderpic", 4, "Norv Mezzanine FPGA Loader",
                                {{"Firmware version", firmware}, {"Boot loader version", bootLoader}}));
}

}  // namespace Hal
