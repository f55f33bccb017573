/*
 * Builds Base1025SwSvc and K91SwSvc models over synthetic PCI inventories and checks what they
 * take from them. Each inventory function is listed as bus, slot, function, vendor, device id,
 * class and revision. HalTest::inventoryOf turns the list into a device, sourceOf feeds it to the
 * model's constructor, and the resulting pci() map is searched by record name. A second test
 * checks at which switch-building step each model reads the inventory.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ModelPci.h"
#include "Printed.h"
#include "svc/sw/ormkil/Base1025SwSvc.h"
#include "svc/sw/ormkil/K91SwSvc.h"

namespace {

using HalTest::PciFn;

struct Nic00Case {
    char const* what;
    std::vector<PciFn> inventory;
    char const* nic00;  // the record as printed; empty when there is none
};

// The class, index and owner are the model's, the ids and revision the
// inventory's; only vendor, device id and location must match.
TEST(Base1025SwSvc, FindsNic00OnlyWhereItsPartsSit) {
    // Device ids 1229 and 1209 both match at 1:4.0. A class of 0280 still matches and prints as
    // 200, the model's own class.
    Nic00Case const cases[] = {
        {"the later part",
         {{1, 4, 0, 0x8086, 0x1229, 0x0200, 0x0c}},
         "devclass(200):bus(1):slot(4):func(0):vendor(8086):devid(1229):rev(c):devindex(0)owner(1)flags(0)"
         "bandwidth_factor(1)"},
        {"the earlier part",
         {{1, 4, 0, 0x8086, 0x1209, 0x0200, 0x05}},
         "devclass(200):bus(1):slot(4):func(0):vendor(8086):devid(1209):rev(5):devindex(0)owner(1)flags(0)"
         "bandwidth_factor(1)"},
        {"another class",
         {{1, 4, 0, 0x8086, 0x1229, 0x0280, 0x0c}},
         "devclass(200):bus(1):slot(4):func(0):vendor(8086):devid(1229):rev(c):devindex(0)owner(1)flags(0)"
         "bandwidth_factor(1)"},
        {"another device", {{1, 5, 0, 0x8086, 0x1229, 0x0200, 0x0c}}, ""},
        {"another function", {{1, 4, 1, 0x8086, 0x1229, 0x0200, 0x0c}}, ""},
        {"another part", {{1, 4, 0, 0x8086, 0x1000, 0x0200, 0x0c}}, ""},
        {"another vendor", {{1, 4, 0, 0x14e4, 0x1229, 0x0200, 0x0c}}, ""},
        {"no functions", {}, ""},
    };
    for (Nic00Case const& c : cases) {
        // The inventory is declared before the model, so it is destroyed after it.
        std::unique_ptr<Hal::PciDev> const inventory = HalTest::inventoryOf(c.inventory);
        Hal::Base1025SwSvc const model(HalTest::sourceOf(*inventory));
        auto const found = model.pci().find("nic0.0");
        // Without nic0.0 the map keeps its other 15 records, so the size shows that only that
        // record depends on the inventory.
        if (*c.nic00 == '\0') {
            EXPECT_TRUE(found == model.pci().end()) << c.what;
            EXPECT_EQ(15u, model.pci().size()) << c.what;
        } else if (found == model.pci().end()) {
            ADD_FAILURE() << c.what << ": no nic0.0";
        } else {
            EXPECT_EQ(c.nic00, HalTest::printed(found->second)) << c.what;
            EXPECT_EQ(16u, model.pci().size()) << c.what;
        }
    }
}

// Base1025 takes it before its first switch, K91 only after its base's
// steps.
TEST(PciProbingModels, TakeTheInventoryAtTheirOwnStep) {
    // The count is the number of switches already stored when each model reads the PCI inventory.
    EXPECT_EQ(0u, HalTest::switchesWhenPciTaken<Hal::Base1025SwSvc>());
    EXPECT_EQ(3u, HalTest::switchesWhenPciTaken<Hal::K91SwSvc>());
}

}  // namespace
