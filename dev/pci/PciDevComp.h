/*
 * Strict weak orderings of PCI records for list::sort and std::equal_range. PciUniqueComp sorts
 * the main list with class first, which lets PciClassComp bisect it; the vendor list is sorted by
 * PciVendorDevidComp, whose leading field lets PciVendorComp bisect it as well. PciBusSlotFuncComp
 * orders the tree's input by location.
 */
#ifndef HAL_DEV_PCIDEVCOMP_H
#define HAL_DEV_PCIDEVCOMP_H

#include <tuple>

#include "dev/pci/PciDevInfo.h"

namespace Hal {

// Strict orderings of PCI records, for sorting and bisection.

struct PciUniqueComp {
    bool operator()(PciDevInfo const& a, PciDevInfo const& b) const {
        return std::tie(a.devclass, a.bus, a.slot, a.func) < std::tie(b.devclass, b.bus, b.slot, b.func);
    }
};

struct PciClassComp {
    bool operator()(PciDevInfo const& a, PciDevInfo const& b) const { return a.devclass < b.devclass; }
};

struct PciVendorComp {
    bool operator()(PciDevInfo const& a, PciDevInfo const& b) const { return a.vendor < b.vendor; }
};

struct PciVendorDevidComp {
    bool operator()(PciDevInfo const& a, PciDevInfo const& b) const {
        return std::tie(a.vendor, a.devid) < std::tie(b.vendor, b.devid);
    }
};

struct PciBusSlotFuncComp {
    bool operator()(PciDevInfo const& a, PciDevInfo const& b) const {
        return std::tie(a.bus, a.slot, a.func) < std::tie(b.bus, b.slot, b.func);
    }
};

}  // namespace Hal

#endif
