#ifndef HAL_DEV_PENDRAXCPLDINFO_H
#define HAL_DEV_PENDRAXCPLDINFO_H

#include <cstdint>

namespace Hal {

// The register block of the Pendrax board CPLD, registers 0x00 to 0x0A in
// order; register 0x00 is the CPLD version. The platform service reads the
// others.
struct PendraxCpldInfo {
    uint8_t regs[11] = {};
};

}  // namespace Hal

#endif
