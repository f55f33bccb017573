#ifndef HAL_SVC_PLATFORM_JUSKSCCPPLATFORMSVC_H
#define HAL_SVC_PLATFORM_JUSKSCCPPLATFORMSVC_H

#include <cstdint>
#include <vector>

#include "dev/sys/ClusterDev.h"
#include "dev/net/NetLnkSock.h"
#include "svc/platform/ChassisFilePlatformSvc.h"

namespace Hal {

// One field of the board SEEPROM: where it lies and how long it is. An
// offset of 0 marks a register the board does not support.
struct SccpEepromRegister {
    uint16_t offset;
    uint16_t length;
};

// The switch-card variant of the Jusk appliances, with register fields in
// its board SEEPROM.
class JuskSccpPlatformSvc : public ChassisFilePlatformSvc<PlatformSvc> {
public:
    static const int kRegisterCount = 13;
    static const SccpEepromRegister kRegisters[kRegisterCount];

    explicit JuskSccpPlatformSvc(ClusterDev& chassis = clusterDevInstance(),
                                 NetLnkSock& net = NetLnkSock::instance());
    ~JuskSccpPlatformSvc() override;

    // Replaces `out` with register `reg` of the board SEEPROM. A register
    // outside the table, or one not supported, is logged and leaves `out`
    // as it was; a device error empties `out` and is thrown on.
    void getEepromRegisterData(int reg, std::vector<uint8_t>& out);

private:
    const SccpEepromRegister* registers;
};

}  // namespace Hal

#endif
