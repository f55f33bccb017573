#ifndef HAL_SVC_SW_CALDRIXCHIPS_H
#define HAL_SVC_SW_CALDRIXCHIPS_H

#include <cstdint>
#include <vector>

#include "svc/sw/PciLoc.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

// The switch chips of the Caldrix models that more than one model carries:
// their port tables and PCI records.
namespace CaldrixChips {

// The management NIC "nic0.0" of each board generation.
struct MgmtNic {
    uint16_t devid;
    PciLoc loc;
    uint16_t rev;
};
// The K586, K651 and K916.
constexpr MgmtNic kKSeriesMgmt = {0x1678, {5, 4, 0}, 0xA3};
// The M637, M363 and M728.
constexpr MgmtNic kMSeriesMgmt = {0x169C, {0, 3, 0}, 3};

// The BCM56514's front ports "1.1" to "1.16", "2.1" to "2.8", "3.1" and
// "3.2"; the HiGig ports differ by model.
Rows<IfRow> bcm56514Ports();
NicRow const& bcm56514Pci();

// A HiGig port of the BCM56514 towards a bridge FPGA, at `speed` (its
// HiGig speed the same).
IfRow bcm56514HiGig(char const* name, char const* peer, uint16_t chipPort, uint32_t speed);

// The BCM56822's ports: `bridgePorts`, which differ by model, and after
// them the ten front ports "1.1" to "1.10".
std::vector<IfRow> bcm56822Ports(Rows<IfRow> bridgePorts);
NicRow const& bcm56822Pci();

}  // namespace CaldrixChips

}  // namespace Hal

#endif
