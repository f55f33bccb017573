#ifndef HAL_SVC_PCI_PCISVCTBL_H
#define HAL_SVC_PCI_PCISVCTBL_H

#include <cstddef>

#include "svc/pci/PciSvc.h"
#include "svc/sw/PciSource.h"

namespace Hal {

// One platform id and the PCI service its factory creates.
struct PciSvcRow {
    const char* id;
    const char* svcClass;
    PciSvc* (*make)(PciSource const& source);
};

extern const PciSvcRow kPciSvcRows[];
extern const size_t kPciSvcRowCount;

// The row of platform id `id`; null when there is none.
const PciSvcRow* findPciSvcRow(const char* id);

}  // namespace Hal

#endif
