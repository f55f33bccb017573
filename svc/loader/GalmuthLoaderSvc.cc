/*
 * Runs the Galmuth firmware pass and reports the lights-out processor's versions. The pass starts
 * the alert thread, then checks the BIOS, the LOP and the CPLD in turn, and sets a status prompt
 * before each check. Every step runs whatever the earlier ones gave. The FwmgrPassEnd guard stops
 * the alert and clears the prompt on every exit, including the early return when the boot's update
 * has already happened.
 */
#include "svc/loader/GalmuthLoaderSvc.h"

#include <cstdint>
#include <string>

#include "svc/loader/BiosUpdater.h"
#include "svc/loader/FwmgrGlue.h"
#include "svc/loader/FwmgrPassEnd.h"
#include "svc/loader/LoaderStepHlprs.h"

namespace Hal {

namespace {

char const kSrc[] = "loader/GalmuthLoaderSvc";
char const kBiosPrefix[] = "galmuth-bios-7504-xx-";
char const kBiosLayout[] = "/usr/firmware/galmuth-rom.layout";
char const kCpldPrefix[] = "galmuth-cpld-";
const uint16_t kCpldLowestAuto = 7;
char const kCpldGpio[] = "/usr/firmware/galmuth-cpld-gpio.hex";

}  // namespace

GalmuthLoaderSvc::~GalmuthLoaderSvc() = default;

BiosFwInfo GalmuthLoaderSvc::familyBios() {
    return BiosFwInfo{kBiosPrefix, BiosUpdater::kVersionToken, std::string()};
}

bool GalmuthLoaderSvc::update_fw(bool& rebootNeeded) {
    rebootNeeded = false;
    BiosUpdater bios(kBiosPrefix, kBiosLayout);
    // Declared after the BiosUpdater, so it is destroyed first. Its clean-up also runs on the
    // already-updated return, before any alert was started.
    FwmgrPassEnd end;
    if (fwmgr_already_updated()) {
        return true;
    }
    fwmgr_bg_alert_start();

    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking BIOS (estimated update time: 3 minutes)");
    bool biosFlag = false;
    // Each step's result is kept and combined only at the end, so a failed BIOS check still lets
    // the LOP and CPLD checks run.
    bool const biosOk = bios.update(biosFlag);
    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking LOP");
    bool const lopOk = fwmgr_update_rp(RP_LOCALE_LOP);
    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking CPLD");
    bool const cpldOk = fwmgr_update_cpld(kCpldPrefix, kCpldLowestAuto, kCpldGpio);

    // Only the BIOS step can ask for a reboot; the LOP and CPLD calls give no flag.
    rebootNeeded = biosFlag;
    fwmgr_set_prompt("GalmuthLoaderSvc::update_fw done");
    return biosOk && lopOk && cpldOk;
}

bool GalmuthLoaderSvc::update_chassis_fw(bool& rebootNeeded) {
    rebootNeeded = false;
    return true;
}

void GalmuthLoaderSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& devices) {
    std::string firmware, bootLoader;
    // If the query throws, the record below is still appended, with whatever the two strings hold
    // by then.
    LoaderStepHlprs::guardedQuery(kSrc, __LINE__, [&] {
        fwmgr_get_rp_info(1, firmware, bootLoader);
        LoaderStepHlprs::logVersions(kSrc, __LINE__, "LOP", firmware, bootLoader);
    });
    devices.push_back(LoaderStepHlprs::record(
        "lop", 4, "Norv", {{"Firmware version", firmware}, {"Boot loader version", bootLoader}}));
}

}  // namespace Hal
