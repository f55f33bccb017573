#ifndef HAL_SVC_PLATFORM_I2CCPLDPLATFORMSVC_H
#define HAL_SVC_PLATFORM_I2CCPLDPLATFORMSVC_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svc/platform/CpldStatusBits.h"
#include "svc/platform/PlatformSvc.h"

namespace Hal {

class ClusterDev;
class I2cCpld;
class NetLnkSock;

// The platform service of the single-box appliances whose board controller
// is a CPLD on the host's I2C bus: slot, base MAC address and pool from the
// chassis file (eth0 standing in when the file lacks them), the MAC rule of
// the boxes with a management processor, fixed limits, the CPLD in the
// hardware inventory and its latched reset and power causes at start-up.
// The family record holds what differs between the boards.
class I2cCpldPlatformSvc : public PlatformSvc {
public:
    ~I2cCpldPlatformSvc() override;

    uint16_t getChassisSlotId() override;
    // Read, log and clear the latched causes. A failed CPLD access ends the
    // sequence with one error line; causes not yet cleared stay latched.
    void logStartupInfo() override;
    void getMacInfo(MacInfo& out) override;
    uint16_t initMacOffset() override;
    void initMacOffset(uint16_t index) override;
    uint16_t currentMacOffset() override;
    void currentMacOffset(uint16_t index) override;
    // Every interface, the management one included, by the management
    // processor's rule; the management interface's name plays no part.
    void assignIfcMac(Intfc& ifc, uint16_t slot, uint16_t logicPort, std::string& adminIfName,
                      std::vector<uint8_t>& mac) override;
    // Appends the CPLD with its version ("unknown" when it cannot be read),
    // then the processors.
    void getHwVerInfo(std::vector<HwVerInfo::Device>& out) override;
    void getPlatformLimit(PlatformLimit& out) override;
    // The BIOS-area text, kept once read.
    void getBiosRev(std::string& out) override;

protected:
    // Throws the I2C error when the CPLD's bus cannot be opened.
    I2cCpldPlatformSvc(const CpldFamily& family, ClusterDev& chassis, NetLnkSock& net);

    const CpldFamily& family;
    NetLnkSock& netLnk;
    ClusterDev& cluster;
    std::unique_ptr<I2cCpld> cpld;
    CpldStatusBits statusBits;

private:
    uint16_t initMacOff;
    uint16_t curMacOff;
    std::string biosRev;
};

}  // namespace Hal

#endif
