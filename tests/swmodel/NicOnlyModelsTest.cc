/*
 * Compares the three NIC records of the K88 and Jx1424 models. Each case gives the expected device
 * index and owner on both boards. After those two fields are copied from the Jx1424 record onto a
 * copy of the K88 one, the printed forms must be equal, so no other printed field may differ.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Printed.h"
#include "svc/sw/nic/Jx1424SwSvc.h"
#include "svc/sw/nic/K88SwSvc.h"

namespace {

// The two boards' NIC records differ in device index and owner only.
TEST(NicOnlyModels, BoardsDifferOnlyInDevindexAndOwner) {
    struct {
        char const* name;
        unsigned k88Devindex, k88Owner, k45Devindex, k45Owner;
    } const cases[] = {
        {"nicmgmt", 1, 0, 0, 1},
        {"nic1.1", 2, 1, 0, 2},
        {"nic1.2", 2, 2, 0, 2},
    };
    Hal::K88SwSvc const k88;
    Hal::Jx1424SwSvc const k45;
    ASSERT_EQ(3u, k88.pci().size());
    ASSERT_EQ(3u, k45.pci().size());
    for (auto const& c : cases) {
        Hal::PciDevInfo const& a = k88.pci().at(c.name);
        Hal::PciDevInfo const& b = k45.pci().at(c.name);
        EXPECT_EQ(c.k88Devindex, a.devindex) << c.name;
        EXPECT_EQ(c.k88Owner, a.owner) << c.name;
        EXPECT_EQ(c.k45Devindex, b.devindex) << c.name;
        EXPECT_EQ(c.k45Owner, b.owner) << c.name;

        Hal::PciDevInfo same = a;
        same.devindex = b.devindex;
        same.owner = b.owner;
        EXPECT_EQ(HalTest::printed(b), HalTest::printed(same)) << c.name;
    }
}

}  // namespace
