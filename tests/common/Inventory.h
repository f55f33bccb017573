#ifndef HAL_TESTS_INVENTORY_H
#define HAL_TESTS_INVENTORY_H

#include <memory>

#include "PciFixture.h"
#include "TestFiles.h"
#include "dev/pci/PciDev.h"
#include "svc/sw/PciSource.h"

namespace HalTest {

// A fixture tree of PCI functions and a fresh inventory read from it. The
// tree lives as long as the object, so configuration reads still find it.
struct Inventory {
    FixtureRoot root;
    PciFixture fx{root};
    std::unique_ptr<Hal::PciDev> pci;

    // Writes the functions added so far and reads them back.
    Hal::PciDev const& build() {
        fx.write();
        pci = std::make_unique<Hal::PciDev>();
        return *pci;
    }
    Hal::PciSource source() {
        Hal::PciDev const& p = build();
        return [&p]() -> Hal::PciDev const& { return p; };
    }
};

}  // namespace HalTest

#endif
