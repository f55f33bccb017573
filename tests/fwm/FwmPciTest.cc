/*
 * Checks get_pci_dev and get_dev_count against a device list the PCI fixture writes under the
 * fixture root. Matches count from one in list order; a hit fills the caller's record, a miss
 * returns 0 and leaves it as it was. A line with too few fields ends the scan with one error, so
 * only earlier matches are found or counted.
 */
#include <gtest/gtest.h>

#include <string>

#include "FwmFixture.h"
#include "PciFixture.h"
#include "fwm/fwm_lib.h"

namespace {

using HalTest::FwmFixture;
using HalTest::PciFixture;
using HalTest::PciFunction;

using FwmPciTest = FwmFixture;

// Two functions share vendor B7B7 device 0001: instance 1 is the one on bus 2, instance 2 the one
// on bus 4.
TEST_F(FwmPciTest, InstancesCountFromOneInListOrder) {
    PciFixture pci(root);
    pci.add(0, 0, 0, 0x8086, 0x2448, 0x0604);
    pci.add(2, 1, 0, 0xB7B7, 0x0001, 0x0580).base[0] = 0xFE000000;
    pci.add(3, 0, 0, 0x8086, 0x100E, 0x0200);
    PciFunction& second = pci.add(4, 7, 1, 0xB7B7, 0x0001, 0x0580);
    second.irq = 11;
    second.base[0] = 0x1FD000008ull;  // 64 bits wide, prefetchable flag
    second.size[0] = 0x1000;
    second.rom = 0xFD100001;
    second.driver = "qbrx";
    pci.write();

    FWM_PCI_DEV_T rec{};
    ASSERT_EQ(get_pci_dev(2, 0xB7B7, 0x0001, &rec), 1);
    EXPECT_EQ(rec.bus, 4);
    // devfn packs the device above a 3-bit function: 7 << 3 | 1 = 57.
    EXPECT_EQ(rec.devfn, 7 << 3 | 1);
    EXPECT_EQ(rec.vendor, 0xB7B7);
    EXPECT_EQ(rec.device, 0x0001);
    EXPECT_EQ(rec.irq, 11u);
    // Only the low 32 bits of the base reach the record: 0x1FD000008 becomes 0xFD000008.
    EXPECT_EQ(rec.base[0], 0xFD000008u);
    EXPECT_EQ(rec.size[0], 0x1000u);
    EXPECT_EQ(rec.rom_base, 0xFD100001u);
    EXPECT_EQ(rec.rom_size, 0u);

    ASSERT_EQ(get_pci_dev(1, 0xB7B7, 0x0001, &rec), 1);
    EXPECT_EQ(rec.bus, 2);
    EXPECT_EQ(rec.base[0], 0xFE000000u);

    // Instance 3 is past both matches; 0 and -1 are below the first.
    for (int instance : {3, 0, -1}) {
        FWM_PCI_DEV_T untouched{};
        untouched.bus = 99;
        EXPECT_EQ(get_pci_dev(instance, 0xB7B7, 0x0001, &untouched), 0) << instance;
        EXPECT_EQ(untouched.bus, 99) << instance;
    }
    EXPECT_EQ(get_pci_dev(1, 0xB7B7, 0x0010, &rec), 0);
    EXPECT_EQ(get_dev_count(0xB7B7, 0x0001), 2);
    EXPECT_EQ(get_dev_count(0x8086, 0x2448), 1);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(FwmPciTest, LineOfTooFewFieldsEndsTheScan) {
    PciFixture pci(root);
    pci.add(2, 1, 0, 0xB7B7, 0x0001, 0x0580);
    pci.add(3, 1, 0, 0xB7B7, 0x0001, 0x0580);
    pci.write();
    std::string list = read(FWM_PCI_DEVICES_PATH);
    std::string::size_type const second = list.find('\n') + 1;
    // 18 fields: the last size cut off, before the second match.
    list.insert(second, "0108\tb7b70001\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\n");
    put(FWM_PCI_DEVICES_PATH, list);

    FWM_PCI_DEV_T rec;
    // The second match lies past the bad line and is never reached; the first still is, and the
    // count stops at 1.
    EXPECT_EQ(get_pci_dev(2, 0xB7B7, 0x0001, &rec), 0);
    auto errors = log.at(3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("get_pci_dev:", 0), 0u);
    EXPECT_NE(errors[0].find(" - Error reading /proc/bus/pci/devices: invalid scanf count."), std::string::npos);

    EXPECT_EQ(get_pci_dev(1, 0xB7B7, 0x0001, &rec), 1);
    log.clear();
    EXPECT_EQ(get_dev_count(0xB7B7, 0x0001), 1);
    EXPECT_TRUE(log.has(3, "get_dev_count:"));
}

TEST_F(FwmPciTest, NoListNoDevice) {
    FWM_PCI_DEV_T rec;
    EXPECT_EQ(get_pci_dev(1, 0xB7B7, 0x0001, &rec), 0);
    EXPECT_EQ(get_pci_dev(0, 0xB7B7, 0x0001, &rec), 0);
    EXPECT_EQ(get_dev_count(0xB7B7, 0x0001), 0);
    EXPECT_TRUE(log.all().empty());
}

}  // namespace
