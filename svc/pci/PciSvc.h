#ifndef HAL_SVC_PCI_PCISVC_H
#define HAL_SVC_PCI_PCISVC_H

#include <map>
#include <string>
#include <vector>

#include "dev/pci/PciDevInfo.h"
#include "svc/pci/PciValidator.h"
#include "svc/pci/PcieValidator.h"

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

protected:
    // The body of a platform's hardware check: the checks in order over this
    // service's table, up to the first that fails; `fail` tells whether one
    // did.
    void verifyPcie(std::vector<PcieCheck> const& checks, bool& fail) const;
};

}  // namespace Hal

#endif
