/*
 * Runs the Q665 blade's firmware pass and builds its version report. update_fw returns success at
 * once when the boot's pass already ran. Otherwise it starts the background alert and checks the
 * BIOS, the main board's QBRXE2 over the LOP transport, the LOP, the ZRQ and the CPLD, in that
 * order. It sets a prompt before each step, and every step runs whatever the earlier ones
 * returned. getHwVerInfo appends three records, each built from a guarded query.
 */
#include "svc/loader/blade/Q665LoaderSvc.h"

#include <cstdint>

#include "svc/loader/BiosUpdater.h"
#include "svc/loader/FwmgrGlue.h"
#include "svc/loader/FwmgrPassEnd.h"
#include "svc/loader/LoaderStepHlprs.h"

namespace Hal {

namespace {

char const kSrc[] = "loader/Q665LoaderSvc";
char const kBiosPrefix[] = "ulvareth-bios-6972-61-";
char const kCpldPrefix[] = "ulvareth-cpld-";
// Passed to fwmgr_update_cpld together with the CPLD image prefix and the GPIO image path.
const uint16_t kCpldLowestAuto = 0x21;
char const kCpldGpio[] = "/usr/firmware/ulvareth-cpld-gpio.hex";

}  // namespace

Q665LoaderSvc::Q665LoaderSvc() : imageDir("/usr/firmware/qbrxe2_ulvareth") {}

Q665LoaderSvc::~Q665LoaderSvc() = default;

bool Q665LoaderSvc::update_fw(bool& rebootNeeded) {
    rebootNeeded = false;
    // Both objects are built before the already-updated check, so they exist even on the early
    // return below.
    BiosUpdater bios(kBiosPrefix, std::string());
    FwmgrPassEnd end;
    // A pass that already ran this boot reports success, and rebootNeeded stays false.
    if (fwmgr_already_updated()) {
        return true;
    }
    fwmgr_bg_alert_start();

    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking BIOS (estimated update time: 3 minutes)");
    bool biosFlag = false;
    bool const biosOk = bios.update(biosFlag);
    uint32_t fpgaFlag = 0;
    // The bridge is reached at PIC_LOCALE_MAIN and PCI locale 1 over the LOP transport, with board
    // 0. A nonzero result is success, and a nonzero fpgaFlag asks for a reboot.
    bool const fpgaOk = LoaderStepHlprs::fpga({"FW Update Do Not Interrupt - Checking QBRX", FWM_FPGA_QBRXE2,
                                               PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_LOP, imageDir, 0},
                                              fpgaFlag) != 0;
    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking local LOP");
    bool const lopOk = fwmgr_update_rp(RP_LOCALE_LOP);
    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking ZRQ");
    bool const zrqOk = fwmgr_update_rp(RP_LOCALE_ZRQ);
    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking CPLD");
    bool const cpldOk = fwmgr_update_cpld(kCpldPrefix, kCpldLowestAuto, kCpldGpio);

    // Only the BIOS and FPGA steps can ask for a reboot; the LOP, ZRQ and CPLD steps affect only
    // the return value.
    rebootNeeded = fpgaFlag != 0 || biosFlag;
    // All five steps have already run, so one failure never skips a later step, but any one of
    // them failing fails the pass.
    return fpgaOk && biosOk && lopOk && zrqOk && cpldOk;
}

bool Q665LoaderSvc::update_chassis_fw(bool& rebootNeeded) {
    rebootNeeded = false;
    return true;
}

void Q665LoaderSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& devices) {
    // A query that fails leaves its record's versions empty, never those of
    // the query before it.
    std::string firmware, bootLoader;
    LoaderStepHlprs::guardedQuery(kSrc, __LINE__,
                                  [&] { fwmgr_get_pic_info(PIC_LOCALE_LOP, firmware, bootLoader); });
    // Only the LOP PIC's firmware version goes into this record; the boot loader version it read
    // is dropped.
    devices.push_back(LoaderStepHlprs::record("mainloaderpic", 4, "Norv Main Board FPGA Loader",
                                              {{"Firmware version", firmware}}));

    firmware.clear();
    bootLoader.clear();
    LoaderStepHlprs::guardedQuery(kSrc, __LINE__, [&] {
        fwmgr_get_rp_info(1, firmware, bootLoader);
        LoaderStepHlprs::logVersions(kSrc, __LINE__, "LOP", firmware, bootLoader);
    });
    devices.push_back(LoaderStepHlprs::record(
        "lop", 4, "Norv", {{"Firmware version", firmware}, {"Boot loader version", bootLoader}}));

    firmware.clear();
    bootLoader.clear();
    LoaderStepHlprs::guardedQuery(kSrc, __LINE__, [&] {
        fwmgr_get_rp_info(2, firmware, bootLoader);
        LoaderStepHlprs::logVersions(kSrc, __LINE__, "ZRQ", firmware, bootLoader);
    });
    devices.push_back(LoaderStepHlprs::record(
        "zrq", 4, "Norv", {{"Firmware version", firmware}, {"Boot loader version", bootLoader}}));
}

}  // namespace Hal
