#ifndef HAL_SVC_PCI_PCIVALIDATOR_H
#define HAL_SVC_PCI_PCIVALIDATOR_H

#include "dev/pci/PciDevInfo.h"

namespace Hal {

// Tells whether an expected PCI device is present. Has no side effects.
class PciValidator {
public:
    virtual ~PciValidator();
    virtual bool operator()(const PciDevInfo& dev) const = 0;
};

}  // namespace Hal

#endif
