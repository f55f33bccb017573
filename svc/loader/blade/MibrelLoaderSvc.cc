/*
 * Runs the Mibrel blade pass. It starts the alert thread, then runs the CAN PICs on every call,
 * then applies the once-per-boot test. The BIOS is checked only when the model allows auto-update;
 * otherwise a notice is logged. A BIOS update that needs a reboot ends the pass early. Then the
 * ARM FPGA loader and the two QBRXE2 bridges are checked over serial through board kBoard. The
 * chassis update reads the slot count from the CPLD through the CAN bus, and it takes its devices
 * as arguments.
 */
#include "svc/loader/blade/MibrelLoaderSvc.h"

#include <cstdint>
#include <exception>

#include "core/LogDev.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/can/VoltraneCpldDev.h"
#include "svc/loader/BiosUpdater.h"
#include "svc/loader/FwmgrGlue.h"
#include "svc/loader/FwmgrPassEnd.h"
#include "svc/loader/LoaderStepHlprs.h"

namespace Hal {

namespace {

char const kSrc[] = "loader/MibrelLoaderSvc";
const FWM_ARM_BOARD_T kBoard = 8;

}  // namespace

MibrelLoaderSvc::MibrelLoaderSvc(const std::string& biosImagePrefix, bool biosAutoUpdate)
    : qbrxe2ImageDir("/usr/firmware/qbrxe2_mibrel"),
      biosImagePrefix(biosImagePrefix),
      biosAutoUpdate(biosAutoUpdate) {}

MibrelLoaderSvc::~MibrelLoaderSvc() = default;

bool MibrelLoaderSvc::update_fw(bool& rebootNeeded) {
    rebootNeeded = false;
    // Built before the FwmgrPassEnd, so the pass-end clean-up runs first.
    BiosUpdater bios(biosImagePrefix, std::string());
    FwmgrPassEnd end;
    // Started before the already-updated test, so even the early return relies on the guard to
    // stop the alert.
    fwmgr_bg_alert_start();
    // The CAN PICs are checked at every start; they decide nothing here.
    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking CAN PICs");
    fwmgr_update_can_pics();
    if (fwmgr_already_updated()) {
        return true;
    }

    bool biosOk = true;
    bool biosFlag = false;
    // With auto-update off, biosOk stays true and biosFlag stays false, so the prototype path
    // affects neither the reboot flag nor the BIOS part of the result.
    if (biosAutoUpdate) {
        fwmgr_set_prompt("FW Update Do Not Interrupt - Checking BIOS (estimated update time: 3 minutes)");
        biosOk = bios.update(biosFlag);
        // The remaining checks run after the reboot the new BIOS needs.
        if (biosOk && biosFlag) {
            rebootNeeded = true;
            return true;
        }
    } else {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSrc, __LINE__, true) << "<<<********** BIOS **********<<<" << std::endl;
        os(LOG_LVL_NOTICE, kSrc, __LINE__, true)
            << "This is a prototype hardware unit.  "
            << "Automatic BIOS update is unavailable.  "
            << "Please manually check for necessary BIOS update." << std::endl;
        os(LOG_LVL_INFO, kSrc, __LINE__, true) << ">>>********** BIOS **********>>>" << std::endl;
    }

    uint32_t loaderFlag = 0, mainFlag = 0, mezzFlag = 0;
    // All three checks run whatever the earlier ones returned.
    int const loaderR = LoaderStepHlprs::armLoader(
        "FW Update Do Not Interrupt - Checking ARM FPGA Loader Firmware", kBoard, loaderFlag);
    int const mainR =
        LoaderStepHlprs::fpga({"FW Update Do Not Interrupt - Checking Mainboard QBRX", FWM_FPGA_QBRXE2,
                               PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_SERIAL, qbrxe2ImageDir, kBoard},
                              mainFlag);
    int const mezzR =
        LoaderStepHlprs::fpga({"FW Update Do Not Interrupt - Checking Mezzanine QBRX", FWM_FPGA_QBRXE2,
                               PIC_LOCALE_MEZZ, 2, FWM_TRANSPORT_SERIAL, qbrxe2ImageDir, kBoard},
                              mezzFlag);
    // For example, a main-bridge flag of 1 with every other flag 0 still asks for a reboot.
    rebootNeeded = biosFlag || loaderFlag != 0 || mainFlag != 0 || mezzFlag != 0;
    return biosOk || loaderR != 0 || mainR != 0 || mezzR != 0;
}

bool MibrelLoaderSvc::update_chassis_fw(bool& rebootNeeded) {
    CanPicCmdDev& pic = canPicCmdDevBus1();
    VoltraneCpldDev& cpld = voltraneCpldDev();
    return updateChassisPics(pic, cpld, rebootNeeded);
}

bool MibrelLoaderSvc::updateChassisPics(CanPicCmdDev& pic, VoltraneCpldDev& cpld, bool& rebootNeeded) {
    rebootNeeded = false;
    bool result = false;
    try {
        {
            LogDev::Ostream os;
            os(LOG_LVL_CRIT, nullptr, 0, true)
                << "Chassis firmware update in progress.  Do Not power-off!" << std::endl;
        }
        // If this read throws, no chassis PIC is updated, the result stays false and the
        // completion line is not logged.
        uint16_t const size = cpld.getChassisMaxSlots(pic);
        result = fwmgr_update_can_chassis_pics(size);
        LogDev::Ostream os;
        os(LOG_LVL_INFO, nullptr, 0, true) << "Chassis firmware update completed." << std::endl;
    } catch (const std::exception& e) {
        LoaderStepHlprs::logError(kSrc, __LINE__, std::string("update_chassis_fw: ") + e.what());
    }
    return result;
}

void MibrelLoaderSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& devices) {
    std::string version;
    // The ARM loader's version is reported under the "mainloaderpic" record. If the query throws,
    // the record is appended with an empty version.
    LoaderStepHlprs::guardedQuery(kSrc, __LINE__, [&] { fwmgr_get_arm_info(kBoard, version); });
    devices.push_back(LoaderStepHlprs::record("mainloaderpic", 4, "Norv Main Board FPGA Loader",
                                              {{"Firmware version", version}}));
}

}  // namespace Hal
