#ifndef HAL_SVC_PCI_PCISVCTBL_H
#define HAL_SVC_PCI_PCISVCTBL_H

#include <cstddef>

#include "svc/pci/PciSvc.h"
#include "svc/sw/PciSource.h"

namespace Hal {

// One PCI service class and its maker, over any inventory. Which platform
// takes which class is its factory's row (ftry/).
struct PciSvcRow {
    const char* svcClass;
    PciSvc* (*make)(PciSource const& source);
};

extern const PciSvcRow kPciSvcRows[];
extern const size_t kPciSvcRowCount;

// The row of class `svcClass`; null when there is none.
const PciSvcRow* findPciSvcRow(const char* svcClass);

}  // namespace Hal

#endif
