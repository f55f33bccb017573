#ifndef HAL_SVC_PLATFORM_OSTRAVINPLATFORMSVC_H
#define HAL_SVC_PLATFORM_OSTRAVINPLATFORMSVC_H

#include <cstdint>
#include <memory>

#include "core/DevMutex.h"
#include "dev/port/CMOSDev.h"
#include "svc/platform/SaskelPlatformSvc.h"

namespace Hal {

// The platform service of the K665 and K385 appliances: the MAC pool starts
// at offset 0 and the fourth limit is 16.
class OstravinPlatformSvc : public SaskelPlatformSvc {
public:
    // Throws the CMOS device's error when the process may not use the ports.
    explicit OstravinPlatformSvc(MkLopCmdDev<1040>& lop = lopCmdDevInstance(),
                                 SaskelSeepromDev& seeprom = saskelSeepromDevInstance(),
                                 LopCpldHlprs& cpld = LopCpldHlprs::instance());
    ~OstravinPlatformSvc() override;

    // The appliances' two BIOS counters, under the service's mutex.
    void logBiosInfo() override;
    using SaskelPlatformSvc::logBiosInfo;
    uint16_t initMacOffset() override;
    void initMacOffset(uint16_t index) override;
    uint16_t currentMacOffset() override;
    void currentMacOffset(uint16_t index) override;
    void getPlatformLimit(PlatformLimit& out) override;

protected:
    std::unique_ptr<CMOSDev> cmosDev;
    std::unique_ptr<DevMutex> svcMutex;

private:
    uint16_t initMacOff = 0;
    uint16_t curMacOff = 0;
};

}  // namespace Hal

#endif
