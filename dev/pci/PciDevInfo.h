#ifndef HAL_DEV_PCIDEVINFO_H
#define HAL_DEV_PCIDEVINFO_H

#include <cstdint>
#include <ostream>

#include "core/LogOstream.h"

namespace Hal {

// One PCI function, copied whole. A default record is all zero except the
// bandwidth factor.
struct PciDevInfo {
    uint16_t devclass = 0;
    uint32_t bus = 0;
    uint32_t slot = 0;
    uint32_t func = 0;
    uint16_t vendor = 0;
    uint16_t devid = 0;
    uint16_t rev = 0;
    uint8_t devindex = 0;
    uint16_t owner = 0;
    uint32_t flags = 0;
    uint32_t bandwidth_factor = 1;
    uint8_t modid = 0;
    uint32_t die = 0;
    uint32_t irq = 0;
    uint32_t baseAddr[6] = {0, 0, 0, 0, 0, 0};
    uint32_t romAddr = 0;
    uint32_t size[6] = {0, 0, 0, 0, 0, 0};
};

// Writes the identifying fields as name(value) groups, numbers in hex.
std::ostream& operator<<(std::ostream& os, const PciDevInfo& dev);
// The same on a log line; nothing is formatted while nobody listens.
LogOstream& operator<<(LogOstream& os, const PciDevInfo& dev);

}  // namespace Hal

#endif
