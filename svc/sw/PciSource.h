#ifndef HAL_SVC_SW_PCISOURCE_H
#define HAL_SVC_SW_PCISOURCE_H

#include <functional>

#include "dev/pci/PciDev.h"

namespace Hal {

// Where a model that probes the host's PCI functions takes the inventory
// from. It is asked once, at the building step where the model takes it; an
// empty source stands for the process-wide inventory, created on first use.
using PciSource = std::function<PciDev const&()>;

inline PciDev const& takePci(PciSource const& source) {
    return source ? source() : PciDev::instance();
}

}  // namespace Hal

#endif
