#ifndef HAL_SVC_PCI_PCIVALIDATORIMPL_H
#define HAL_SVC_PCI_PCIVALIDATORIMPL_H

#include "dev/pci/PciDevInfo.h"
#include "svc/pci/PciValidator.h"
#include "svc/sw/PciSource.h"

namespace Hal {

// Accepts a virtual device outright, and a device on the bus when the
// inventory holds a function of the same class at its location with the
// same vendor and device ids. The revision is not compared. Logs nothing.
class PciValidatorImpl : public PciValidator {
public:
    // An empty source stands for the process-wide inventory, taken at each
    // call (and created by the first).
    explicit PciValidatorImpl(PciSource source = PciSource());
    ~PciValidatorImpl() override;
    bool operator()(const PciDevInfo& dev) const override;

private:
    PciSource m_source;
};

}  // namespace Hal

#endif
