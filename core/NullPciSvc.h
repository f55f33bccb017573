#ifndef HAL_CORE_NULLPCISVC_H
#define HAL_CORE_NULLPCISVC_H

#include "svc/pci/PciSvc.h"

namespace Hal {

// The PCI service of a platform without expected PCI devices. Even the
// hardware check is refused, so that no caller mistakes "unchecked" for
// "sound".
class NullPciSvc : public PciSvc {
public:
    NullPciSvc() = default;
    ~NullPciSvc() override;
    const std::map<std::string, PciDevInfo>& pci() const override;
    const PciValidator& validator() const override;
    void verifyHw(bool& fail) override;
};

}  // namespace Hal

#endif
