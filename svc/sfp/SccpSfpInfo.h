#ifndef HAL_SVC_SFP_SCCPSFPINFO_H
#define HAL_SVC_SFP_SCCPSFPINFO_H

#include <cstdint>
#include <vector>

#include "core/DevMutex.h"

namespace Hal {

// The identification EEPROMs (0x50) of up to sixteen SFP modules on the
// switch card's I2C bus "/dev/i2c/0", behind two 8-channel multiplexers:
// ports 1 to 8 on 0x70, 9 to 16 on 0x71, one channel bit per port. Each call
// opens the bus, selects the port's channel, reads byte by byte and
// deselects every channel again, also when a step after the selection
// fails, so that no module is left on the bus beside another port's. The
// object's mutex makes the whole sequence one unit; other objects of the
// class have mutexes of their own.
class SccpSfpInfo {
public:
    static constexpr uint32_t kMaxPort = 16;
    static constexpr uint32_t kMaxLength = 64;

    SccpSfpInfo();
    ~SccpSfpInfo();
    SccpSfpInfo(SccpSfpInfo const&) = delete;
    SccpSfpInfo& operator=(SccpSfpInfo const&) = delete;

    // Empties `out`, then appends `length` bytes of port `port` (from 1) from
    // register `offset` on; the register number wraps at 256. A byte the
    // module does not give (no module, no answer) reads 0xFF. Bad arguments
    // throw BadParmSvcErr before the bus is touched; failures to open the
    // bus, address a device or write a multiplexer throw the I2C error.
    void sfpInfo(std::vector<uint8_t>& out, uint32_t port, uint32_t offset, uint32_t length);

private:
    DevMutex m_lock;
};

}  // namespace Hal

#endif
