#include "svc/pci/PciSvc.h"

namespace Hal {

PciSvc::~PciSvc() = default;

void PciSvc::verifyHw(bool& fail) {
    fail = false;
}

}  // namespace Hal
