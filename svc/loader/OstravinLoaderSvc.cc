#include "svc/loader/OstravinLoaderSvc.h"

#include <cstdint>
#include <cstring>

#include "core/DevErr.h"
#include "core/LogDev.h"
#include "norv/SysExeCmd.h"
#include "svc/loader/BiosUpdater.h"
#include "svc/loader/FwmgrGlue.h"
#include "svc/loader/FwmgrPassEnd.h"
#include "svc/loader/LoaderStepHlprs.h"

namespace Hal {

namespace {

char const kSrc[] = "loader/OstravinLoaderSvc";

// Where one of the two bridge FPGAs is reached.
struct OstravinBridge {
    char const* prompt;
    PIC_LOCALE_T position;
    PCI_LOCALE_T instance;
    FWM_TRANSPORT_T transport;
};

// Everything fixed in the Ostravin pass and report.
struct OstravinLoaderConsts {
    char const* biosImagePrefix;
    char const* biosLayout;
    FWM_FPGA_T bridgeKind;
    FWM_ARM_BOARD_T armBoard;  // the board's ARM FPGA loader, which both bridge checks need
    OstravinBridge mainBridge;
    OstravinBridge mezzBridge;
    RP_LOCALE_T lop;
    char const* cpldPrefix;
    uint16_t cpldLowestAuto;  // lowest disk version applied without an operator
    char const* cpldGpio;
    char const* frozenPartNumber;  // a main board part number starting so has frozen firmware
    char const* noUpgradeCommand;
};

const OstravinLoaderConsts kOstravin = {
    "ostravin-bios-3848-54-",
    "/usr/firmware/ostravin-rom.layout",
    FWM_FPGA_QBRXE2,
    9,
    {"FW Update Do Not Interrupt - Checking QBRX", PIC_LOCALE_MAIN, 1, FWM_TRANSPORT_LOP},
    {"FW Update Do Not Interrupt - Checking QBRX MEZZ", PIC_LOCALE_MEZZ, 2, FWM_TRANSPORT_SERIAL},
    RP_LOCALE_LOP,
    "ostravin-cpld-",
    0x1a,
    "/usr/firmware/ostravin-cpld-gpio.hex",
    "PCA-9874-61",
    "/bin/touch /shared/fwmgr/noupgrade",
};

// Compares no further than the part number reaches.
bool frozenBoard(std::string const& partNumber) {
    std::size_t const n = std::strlen(kOstravin.frozenPartNumber);
    return partNumber.compare(0, n, kOstravin.frozenPartNumber) == 0;
}

}  // namespace

OstravinLoaderSvc::OstravinLoaderSvc(SaskelSeepromDev& seeprom)
    : qbrxImageDir("/usr/firmware/qbrxe2_ostravin"), seepromDev(&seeprom) {}

OstravinLoaderSvc::~OstravinLoaderSvc() = default;

bool OstravinLoaderSvc::update_fw(bool& rebootNeeded) {
    rebootNeeded = false;
    BiosUpdater bios(kOstravin.biosImagePrefix, kOstravin.biosLayout);
    // An exception that ends the pass leaves the once-per-boot marker behind:
    // the next call of the boot answers true without checking.
    FwmgrPassEnd end;
    if (fwmgr_already_updated()) {
        return true;
    }
    fwmgr_bg_alert_start();

    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking BIOS (estimated update time: 3 minutes)");
    bool biosFlag = false;
    bool const biosOk = bios.update(biosFlag);

    auto bridge = [&](OstravinBridge const& b, uint32_t& flag) {
        return LoaderStepHlprs::fpga({b.prompt, kOstravin.bridgeKind, b.position, b.instance, b.transport,
                                      qbrxImageDir, kOstravin.armBoard},
                                     flag) != 0;
    };
    uint32_t mainFlag = 0;
    bool const mainOk = bridge(kOstravin.mainBridge, mainFlag);
    uint32_t mezzFlag = 0;
    bool const mezzOk = bridge(kOstravin.mezzBridge, mezzFlag);

    std::string partNumber;
    try {
        seepromDev->getMainPN(partNumber);
    } catch (DevErr const& e) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true) << "getMainPN (PCN) read error: " << e.what() << std::endl;
    }

    // A frozen board skips the LOP, and the skipped step counts as passed,
    // as a BIOS step does that finds no installed version to compare.
    bool lopOk = true;
    if (frozenBoard(partNumber)) {
        // Its exit status is not looked at: a marker that could not be made
        // only lets the firmware manager's later checks run.
        norvcpp::SysExeCmd().systemCmd(kOstravin.noUpgradeCommand);
    } else {
        fwmgr_set_prompt("FW Update Do Not Interrupt - Checking LOP");
        lopOk = fwmgr_update_rp(kOstravin.lop);
    }

    fwmgr_set_prompt("FW Update Do Not Interrupt - Checking CPLD");
    bool const cpldOk = fwmgr_update_cpld(kOstravin.cpldPrefix, kOstravin.cpldLowestAuto, kOstravin.cpldGpio);

    rebootNeeded = mainFlag != 0 || mezzFlag != 0 || biosFlag;
    fwmgr_set_prompt("OstravinLoaderSvc::update_fw done");
    return biosOk && mainOk && mezzOk && lopOk && cpldOk;
}

bool OstravinLoaderSvc::update_chassis_fw(bool& rebootNeeded) {
    rebootNeeded = false;
    return true;
}

void OstravinLoaderSvc::getHwVerInfo(std::vector<HwVerInfo::Device>& devices) {
    std::string armLoader;
    LoaderStepHlprs::guardedQuery(
        kSrc, __LINE__, [&] { fwmgr_get_arm_info(kOstravin.armBoard, armLoader); }, "Unknown fwmgr error: ");
    devices.push_back(LoaderStepHlprs::record("usbfpgaloader", 6, "Norv ARM FPGA Loader",
                                              {{"Firmware version", armLoader}}));

    std::string firmware, bootLoader;
    LoaderStepHlprs::guardedQuery(kSrc, __LINE__, [&] {
        fwmgr_get_rp_info(1, firmware, bootLoader);
        LoaderStepHlprs::logVersions(kSrc, __LINE__, "LOP", firmware, bootLoader);
    });
    devices.push_back(LoaderStepHlprs::record(
        "lop", 4, "Norv", {{"Firmware version", firmware}, {"Boot loader version", bootLoader}}));
}

}  // namespace Hal
