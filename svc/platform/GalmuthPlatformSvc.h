#ifndef HAL_SVC_PLATFORM_GALMUTHPLATFORMSVC_H
#define HAL_SVC_PLATFORM_GALMUTHPLATFORMSVC_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DevMutex.h"
#include "dev/port/CMOSDev.h"
#include "svc/platform/SaskelPlatformSvc.h"

namespace Hal {

// The platform service of the R549 and R385 appliances: every interface gets
// its address by the Saskel rule, and the MAC pool starts at offset 2.
class GalmuthPlatformSvc : public SaskelPlatformSvc {
public:
    // Throws the CMOS device's error when the process may not use the ports.
    explicit GalmuthPlatformSvc(MkLopCmdDev<1040>& lop = lopCmdDevInstance(),
                                SaskelSeepromDev& seeprom = saskelSeepromDevInstance(),
                                LopCpldHlprs& cpld = LopCpldHlprs::instance());
    ~GalmuthPlatformSvc() override;

    // The appliances' two BIOS counters, under the service's mutex.
    void logBiosInfo() override;
    using SaskelPlatformSvc::logBiosInfo;
    uint16_t initMacOffset() override;
    void initMacOffset(uint16_t index) override;
    uint16_t currentMacOffset() override;
    void currentMacOffset(uint16_t index) override;
    // The Saskel rule whatever the interface; the management interface's
    // name plays no part.
    void assignIfcMac(Intfc& ifc, uint16_t slot, uint16_t logicPort, std::string& adminIfName,
                      std::vector<uint8_t>& mac) override;

protected:
    std::unique_ptr<CMOSDev> cmosDev;
    std::unique_ptr<DevMutex> svcMutex;

private:
    uint16_t initMacOff = 2;
    uint16_t curMacOff = 2;
};

}  // namespace Hal

#endif
