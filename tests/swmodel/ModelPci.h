#ifndef HAL_TESTS_SWMODEL_MODELPCI_H
#define HAL_TESTS_SWMODEL_MODELPCI_H

#include <cstdint>
#include <memory>
#include <vector>

#include "PciFixture.h"
#include "TestFiles.h"
#include "dev/PciDev.h"
#include "svc/sw/PciSource.h"

namespace HalTest {

// One PCI function of an inventory that a switch model probes.
struct PciFn {
    uint8_t bus, slot, func;
    uint16_t vendor, devid, devclass;
    uint8_t rev;
};

// The inventory of these functions, read from a fixture tree that is gone
// afterwards: the models read only the function list, never a
// configuration file.
inline std::unique_ptr<Hal::PciDev> inventoryOf(std::vector<PciFn> const& fns) {
    FixtureRoot root;
    PciFixture fixture(root);
    for (PciFn const& f : fns) {
        fixture.add(f.bus, f.slot, f.func, f.vendor, f.devid, f.devclass).rev(f.rev);
    }
    fixture.write();
    return std::make_unique<Hal::PciDev>();
}

inline Hal::PciSource sourceOf(Hal::PciDev const& inventory) {
    return [&inventory]() -> Hal::PciDev const& { return inventory; };
}

// What the walker and the golden dumps build on: two Ethernet functions at
// 01:04.0 and 01:04.1 and nothing else, so no Intel NIC at 01:04.0.
inline Hal::PciDev const& modelPci() {
    static std::unique_ptr<Hal::PciDev> const inventory = inventoryOf({
        {1, 4, 0, 0x14e4, 0x1648, 0x0200, 3},
        {1, 4, 1, 0x14e4, 0x1648, 0x0200, 3},
    });
    return *inventory;
}

}  // namespace HalTest

#endif
