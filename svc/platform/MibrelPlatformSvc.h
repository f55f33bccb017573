#ifndef HAL_SVC_PLATFORM_MIBRELPLATFORMSVC_H
#define HAL_SVC_PLATFORM_MIBRELPLATFORMSVC_H

#include <cstdint>
#include <map>
#include <memory>

#include "base/HwBackend.h"
#include "dev/port/CMOSDev.h"
#include "svc/platform/VoltranePlatformSvc.h"

namespace Hal {

// The chassis blades whose BIOS keeps recovery counters in CMOS: the
// chassis-blade service with a fixed MACSA pool, MAC offsets from 0, a wider
// auxiliary limit and no 8111 bridge.
class MibrelPlatformSvc : public VoltranePlatformSvc {
public:
    MibrelPlatformSvc();
    explicit MibrelPlatformSvc(VoltraneDevices const& devices, Hw::Backend& hw = Hw::backend());
    ~MibrelPlatformSvc() override;

    void logStartupInfo() override;
    void getBiosRev(std::string& out) override;
    uint16_t getBiosBuild() override;
    void getMacInfo(MacInfo& out) override;
    uint16_t initMacOffset() override;
    void initMacOffset(uint16_t index) override;
    uint16_t currentMacOffset() override;
    void currentMacOffset(uint16_t index) override;
    uint32_t get8111Addr() override;
    void getPlatformLimit(PlatformLimit& out) override;

    // The BIOS counters by CMOS index.
    const std::map<unsigned char, BiosCounter>& counters() const { return biosCounters; }

private:
    std::unique_ptr<CMOSDev> cmos;
    std::map<unsigned char, BiosCounter> biosCounters;
    uint16_t initMacOff;
    uint16_t curMacOff;
};

}  // namespace Hal

#endif
