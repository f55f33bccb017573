#ifndef HAL_DEV_CALDRIXCPLDINFO_H
#define HAL_DEV_CALDRIXCPLDINFO_H

#include <cstdint>

namespace Hal {

// The register block of the Caldrix board CPLD, registers 0x00 to 0x0F in
// order; register 0x00 is the CPLD version. The platform service reads the
// others.
struct CaldrixCpldInfo {
    uint8_t regs[16] = {};
};

}  // namespace Hal

#endif
