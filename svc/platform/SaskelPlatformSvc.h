#ifndef HAL_SVC_PLATFORM_SASKELPLATFORMSVC_H
#define HAL_SVC_PLATFORM_SASKELPLATFORMSVC_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/DevMutex.h"
#include "dev/port/CMOSDev.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/SaskelSeepromDev.h"
#include "svc/platform/LopPlatformErr.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sensor/lop/LopCpldHlprs.h"

namespace Hal {

// The platform service of the appliances whose board is managed through a
// lights-out processor on the main board: identity, MAC pool, inventory and
// the start-up log all come through the LOP. The base of the Galmuth and
// Ostravin services; no factory makes it alone.
class SaskelPlatformSvc : public PlatformSvc {
public:
    // Over the process's LOP device, SEEPROM reader and CPLD helpers unless
    // given others, which must outlive the service.
    explicit SaskelPlatformSvc(MkLopCmdDev<1040>& lop = lopCmdDevInstance(),
                               SaskelSeepromDev& seeprom = saskelSeepromDevInstance(),
                               LopCpldHlprs& cpld = LopCpldHlprs::instance());
    ~SaskelPlatformSvc() override;

    // Throws SaskelCritTalvoSerialErr when the serial cannot be read.
    void getMainboardId(std::string& out) override;
    void getLopCpldInfo(std::vector<LopCpldStat>& out) override;
    // Logs a level-0 line when the LOP does not take the power-off.
    void overtempShutdown() override;
    void logStartupInfo() override;
    // The SMBIOS summary; a device error while reading is logged and leaves
    // `out` as it was.
    void getBiosRev(std::string& out) override;
    // Throws SaskelCritBaseMacErr when the base MAC cannot be read.
    void getMacInfo(MacInfo& out) override;
    uint16_t initMacOffset() override;
    void initMacOffset(uint16_t index) override;
    uint16_t currentMacOffset() override;
    void currentMacOffset(uint16_t index) override;
    // Main board, CPLD, processors and the power supplies, appended.
    void getHwVerInfo(std::vector<HwVerInfo::Device>& out) override;
    void getPlatformLimit(PlatformLimit& out) override;
    // The counter walk of the boards that keep BIOS counters in CMOS.
    virtual void logBiosInfo();
    using PlatformSvc::logBiosInfo;

    void logCpldInfo();
    void getBaseBoardInfo(std::vector<HwVerInfo::Device>& out);
    void getCpldInfo(std::vector<HwVerInfo::Device>& out);
    // A supply is listed only when all four of its texts were read.
    void getPsuInfo(std::vector<HwVerInfo::Device>& out);
    void getMainboard400Level(std::string& text);
    void logResetCounters();

protected:
    // The two counters of the appliances' BIOS, walked under `mutex`.
    static void walkApplianceBiosCounters(CMOSDev& cmos, DevMutex& mutex);

    MkLopCmdDev<1040>* lopDev;
    SaskelSeepromDev* seepromDev;
    LopCpldHlprs* cpldHlprs;

private:
    uint16_t initMacOff = 0;
    uint16_t curMacOff = 0;
};

}  // namespace Hal

#endif
