#ifndef HAL_TESTS_SWMODEL_MODELPCI_H
#define HAL_TESTS_SWMODEL_MODELPCI_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "PciFixture.h"
#include "TestFiles.h"
#include "dev/pci/PciDev.h"
#include "svc/sw/PciSource.h"
#include "svc/sw/SwSvc.h"

namespace HalTest {

// The inventory of these functions, read from a fixture tree that is gone
// afterwards: the models read only the function list, never a
// configuration file.
inline std::unique_ptr<Hal::PciDev> inventoryOf(std::vector<PciFn> const& fns) {
    FixtureRoot root;
    PciFixture fixture(root);
    for (PciFn const& f : fns) {
        fixture.add(f);
    }
    fixture.write();
    return std::make_unique<Hal::PciDev>();
}

inline Hal::PciSource sourceOf(Hal::PciDev const& inventory) {
    return [&inventory]() -> Hal::PciDev const& { return inventory; };
}

// What the walker and the golden dumps build on: two Ethernet functions at
// 01:04.0 and 01:04.1, with ids that Base1025SwSvc's probe for "nic0.0"
// does not take, and nothing else.
inline Hal::PciDev const& modelPci() {
    static std::unique_ptr<Hal::PciDev> const inventory = inventoryOf({
        {1, 4, 0, 0x14e4, 0x1648, 0x0200, 3},
        {1, 4, 1, 0x14e4, 0x1648, 0x0200, 3},
    });
    return *inventory;
}

// Builds a model; one that probes the PCI inventory builds on modelPci().
template <class Model>
std::unique_ptr<Hal::SwSvc> build() {
    if constexpr (std::is_constructible<Model, Hal::PciSource>::value) {
        return std::make_unique<Model>(sourceOf(modelPci()));
    } else {
        return std::make_unique<Model>();
    }
}

// How many switches a model that probes the PCI inventory held when it took
// the inventory.
template <class Model>
std::size_t switchesWhenPciTaken() {
    struct Watched : Model {
        explicit Watched(std::size_t& seen)
            : Model([this, &seen]() -> Hal::PciDev const& {
                  // Only the part of the model built so far exists here.
                  Hal::SwSvc const* const built = this;
                  seen = built->swmap().size();
                  return modelPci();
              }) {}
    };
    std::size_t seen = ~std::size_t(0);
    Watched const model(seen);
    return seen;
}

}  // namespace HalTest

#endif
