#ifndef HAL_SVC_PLATFORM_ULVARETHPLATFORMSVC_H
#define HAL_SVC_PLATFORM_ULVARETHPLATFORMSVC_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/LogLevel.h"
#include "dev/port/CMOSDev.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/UlvarethSeepromDev.h"
#include "svc/platform/LopPlatformErr.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sensor/lop/LopCpldHlprs.h"
#include "svc/sensor/lop/LopObjIds.h"
#include "svc/sensor/lop/LopSensRecords.h"

namespace Hal {

// A line to log: its level and text.
struct LogData {
    LogLevel level;
    std::string text;
};

// The slot state of a blade-status record: 4 fault, 3 plugged in and up, 2
// plugged in but not powered (V3 and alert records only: V2 tells no power
// state), 0 no blade.
template <class Record>
void getSlotStatus(const Record* record, PlatformSvc::SlotStatus& status);

// Reads one slot's blade-status record (V2 or V3) from the chassis
// controller; status 1 until a record decides it. Throws BadParmSvcErr,
// whose text holds every failure on the way, for a wrong size, a non-zero
// result or any error of the exchange.
template <class Record>
void querySlotStatus(LopCmdDev& lop, unsigned int slotIndex, eObjectIDs objId,
                     PlatformSvc::SlotStatus& status);

// The platform service of the Q665 blades: the blade's slot, the chassis
// identity, the MAC pool and the state of the other three slots, all through
// the blade's lights-out processor; the slot states once read are kept up to
// date by the LOP's blade-status alerts.
class UlvarethPlatformSvc : public PlatformSvc {
public:
    static const unsigned int kSlots = 4;

    // Over the process's LOP device, SEEPROM reader and CPLD helpers unless
    // given others, which must outlive the service. Throws the CMOS device's
    // error when the process may not use the ports; sends nothing.
    explicit UlvarethPlatformSvc(MkLopCmdDev<1040>& lop = lopCmdDevInstance(),
                                 UlvarethSeepromDev& seeprom = ulvarethSeepromDevInstance(),
                                 LopCpldHlprs& cpld = LopCpldHlprs::instance());
    ~UlvarethPlatformSvc() override;

    bool isChassisController() override;
    void setChassisController(bool isController) override;
    uint16_t getChassisPrimary() override;
    void setChassisPrimary(uint16_t slot) override;
    // Read once from the LOP and kept; throws UlvarethCritGetSlotErr (and
    // keeps nothing) when the LOP does not tell it.
    uint16_t getChassisSlotId() override;
    uint16_t getChassisTotalSlots() override;
    // Throw UlvarethCritChassisIdErr / UlvarethCritTalvoSerialErr.
    void getChassisId(std::string& out) override;
    void getMainboardId(std::string& out) override;
    // Both read the other slots on their first call only.
    bool getAliveSlots(std::vector<uint16_t>& out) override;
    void getSlotStatus(std::vector<SlotStatus>& out) override;
    void getLopCpldInfo(std::vector<LopCpldStat>& out) override;
    // Blade-status, bootloader, power-supply and presence alerts; others,
    // and packets too short for their fields, are ignored.
    void processPlatformAlert(const std::vector<uint8_t>& packet) override;
    // Logs a level-0 line when the LOP does not take the power-off.
    void overtempShutdown() override;
    void logStartupInfo() override;
    // The SMBIOS summary; a device error while reading is logged and leaves
    // `out` as it was.
    void getBiosRev(std::string& out) override;
    // Throws UlvarethCritBaseMacErr when the base MAC cannot be read.
    void getMacInfo(MacInfo& out) override;
    uint16_t initMacOffset() override;
    void initMacOffset(uint16_t index) override;
    uint16_t currentMacOffset() override;
    void currentMacOffset(uint16_t index) override;
    // Main board, mezzanine, fan tray, CPLD and processors, appended.
    void getHwVerInfo(std::vector<HwVerInfo::Device>& out) override;
    void getPlatformLimit(PlatformLimit& out) override;

    // Queries the three other slots (V3 record, V2 when that fails, state 1
    // "assumed on" when both fail).
    void pullBladeStatus();
    void getCpldInfo(std::vector<HwVerInfo::Device>& out);
    void logResetCounters();
    void getMainboard400Level(std::string& text);
    void getBaseBoardInfo(std::vector<HwVerInfo::Device>& out);
    void getMezzBoardInfo(std::vector<HwVerInfo::Device>& out);
    void getFanBoardInfo(std::vector<HwVerInfo::Device>& out);
    void logCpldInfo();

protected:
    uint16_t slotId = 0;
    MkLopCmdDev<1040>* lopDev;
    UlvarethSeepromDev* seepromDev;
    LopCpldHlprs* cpldHlprs;
    std::unique_ptr<CMOSDev> cmosDev;
    uint16_t chassisPrimary = 0;
    bool chassisController = false;
    std::vector<bool> slotUp;
    std::vector<SlotStatus> slotStates;
    bool bladeStatusPulled = false;
    std::map<unsigned char, BiosCounter> biosCounters;
    uint16_t initMacOff = 0;
    uint16_t curMacOff = 0;
    std::map<uint8_t, LogData> bootloaderTexts;

private:
    void bladeStatusAlert(uint16_t objId, const std::vector<uint8_t>& packet);
    void bootloaderAlert(const std::vector<uint8_t>& packet);
};

}  // namespace Hal

#endif
