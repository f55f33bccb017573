#ifndef HAL_DEV_PCIDEVNODE_H
#define HAL_DEV_PCIDEVNODE_H

#include <list>

#include "dev/pci/PciDevInfo.h"

namespace Hal {

// A node of the PCI bridge tree. The tree's owner deletes the nodes.
struct PciDevNode {
    enum Kind : unsigned { ROOT = 1, BUS = 2, FUNCTION = 3 };

    unsigned kind = FUNCTION;
    PciDevNode* parent = nullptr;
    std::list<PciDevNode*> children;
    // The function's record; a default record for the root and bus nodes.
    PciDevInfo info;
    // The bus a bus node stands for, or a bridge's secondary bus; -1 for
    // every other function.
    int32_t secondaryBus = -1;
};

}  // namespace Hal

#endif
