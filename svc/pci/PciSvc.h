#ifndef HAL_SVC_PCI_PCISVC_H
#define HAL_SVC_PCI_PCISVC_H

#include <map>
#include <string>

#include "dev/PciDevInfo.h"
#include "svc/pci/PciValidator.h"

namespace Hal {

// The PCI devices a platform depends on: which are expected, whether one is
// present, and whether the PCI hardware as a whole is sound.
class PciSvc {
public:
    virtual ~PciSvc();
    // Expected devices by name; the same object for the life of the service.
    virtual const std::map<std::string, PciDevInfo>& pci() const = 0;
    virtual const PciValidator& validator() const = 0;
    // Sets `fail` on every path: true when a device is missing or mis-trained.
    // A platform that does not check its hardware reports no failure.
    virtual void verifyHw(bool& fail);
};

}  // namespace Hal

#endif
