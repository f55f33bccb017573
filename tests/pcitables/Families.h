#ifndef HAL_TESTS_PCITABLES_FAMILIES_H
#define HAL_TESTS_PCITABLES_FAMILIES_H

#include <cstdint>
#include <string>

#include "Inventory.h"
#include "svc/pci/PciSvc.h"
#include "svc/sw/PciSource.h"

namespace PciTables {

// A maker of one PCI service class over a source.
template <class T>
Hal::PciSvc* make(Hal::PciSource const& source) {
    return new T(source);
}

// Link Status words: speed code 1 at 4 and at 8 lanes.
const uint16_t kX4 = 0x0041;
const uint16_t kX8 = 0x0081;

const uint16_t kCavium = 0x177D;
const uint16_t kNitrox = 0x0010;
const uint16_t kCryptoClass = 0x1000;
const uint16_t kNpuClass = 0x0b30;

// The provisioned PMX count and a processor list of `cpus` processors
// spread evenly over `dies` packages, under the inventory's fixture tree.
inline void provision(HalTest::Inventory& inv, int pmxs, unsigned cpus, unsigned dies) {
    inv.root.write("/var/db/quasp", "quasp_pmx_count=" + std::to_string(pmxs) + "\n");
    std::string text;
    for (unsigned i = 0; i < cpus; ++i) {
        text += "processor\t: " + std::to_string(i) + "\nphysical id\t: " + std::to_string(i * dies / cpus) +
                "\n\n";
    }
    inv.root.write("/proc/cpuinfo", text);
}

// A Nitrox3 physical function (capability list at 0x40) on `bus` and `vfs`
// virtual functions on the same bus (list at 0x70, a PCI Express capability
// reporting no width).
inline void addNitrox3(HalTest::Inventory& inv, uint8_t bus, unsigned vfs, bool withPf = true) {
    if (withPf) {
        inv.fx.add(bus, 0, 0, kCavium, 0x0011, kCryptoClass).pcieLink(kX8);
    }
    for (unsigned i = 1; i <= vfs; ++i) {
        inv.fx
            .add(bus, static_cast<uint8_t>(i / 8), static_cast<uint8_t>(i % 8), kCavium, 0x0011, kCryptoClass)
            .caps({{0x70, 0x10}});
    }
}

// Each family's devices, all present and trained as their checks expect,
// with the PMX count and processors of the family's machines.

// Nitrox at 3:0, 4:0, 5:0; the Q274's Octeon at 2:0 (x8), the Q665's at
// 6:0; the traffic-distribution FPGA at 7:0. 12 PMX, 4 CPUs on 2 dies.
inline void bladeFamily(HalTest::Inventory& inv) {
    for (uint8_t bus = 3; bus <= 5; ++bus) {
        inv.fx.add(bus, 0, 0, kCavium, kNitrox, kCryptoClass).pcieLink(kX4);
    }
    inv.fx.add(2, 0, 0, kCavium, 0x0091, kNpuClass).pcieLink(kX8);
    inv.fx.add(6, 0, 0, kCavium, 0x0090, kNpuClass).pcieLink(kX4);
    inv.fx.add(7, 0, 0, 0xB7B7, 0x0010, 0xff00);
    provision(inv, 12, 4, 2);
}

// ServerWorks bridges 0:2.0 (to bus 1) and 0:3.0 (to bus 2) with a Nitrox
// behind each, a third Nitrox at 4:0 beside them; Octeons at 5:0 and 6:0
// (x8), a PLX bridge at 8:0. 8 PMX, 4 CPUs on 2 dies.
inline void kSeriesFamily(HalTest::Inventory& inv) {
    inv.fx.add(0, 2, 0, 0x1166, 0x0142, 0x0604).bridgeTo(1);
    inv.fx.add(0, 3, 0, 0x1166, 0x0144, 0x0604).bridgeTo(2);
    inv.fx.add(1, 0, 0, kCavium, kNitrox, kCryptoClass).pcieLink(kX4);
    inv.fx.add(2, 0, 0, kCavium, kNitrox, kCryptoClass).pcieLink(kX4);
    inv.fx.add(4, 0, 0, kCavium, kNitrox, kCryptoClass).pcieLink(kX4);
    inv.fx.add(5, 0, 0, kCavium, 0x0050, kNpuClass).pcieLink(kX8);
    inv.fx.add(6, 0, 0, kCavium, 0x0050, kNpuClass).pcieLink(kX8);
    inv.fx.add(8, 0, 0, 0x10B5, 0x8114, 0x0604).pcieLink(kX4);
    provision(inv, 8, 4, 2);
}

// Physical functions on buses 3 and 4 with eight virtual functions each.
// 4 CPUs on 2 dies.
inline void nitrox3Family(HalTest::Inventory& inv) {
    addNitrox3(inv, 3, 8);
    addNitrox3(inv, 4, 8);
    provision(inv, 4, 4, 2);
}

// One Cave Creek device at 4:0 (x4). 4 PMX, 4 CPUs on 2 dies.
inline void caveCreekFamily(HalTest::Inventory& inv) {
    inv.fx.add(4, 0, 0, 0x8086, 0x0434, 0x0b40).pcieLink(kX4);
    provision(inv, 4, 4, 2);
}

// A Nitrox at 2:0 (x4), the QBRX FPGA, gcu01 at 3:3.0, the R42's card at
// 2:3.0. 4 PMX, 2 CPUs on 1 die.
inline void rSeriesFamily(HalTest::Inventory& inv) {
    inv.fx.add(2, 0, 0, kCavium, kNitrox, kCryptoClass).pcieLink(kX4);
    inv.fx.add(5, 0, 0, 0xB7B7, 0x0003, 0xff00);
    inv.fx.add(3, 3, 0, 0x8086, 0x503E, 0xff00);
    inv.fx.add(2, 3, 0, kCavium, 0x0003, kCryptoClass);
    provision(inv, 4, 2, 1);
}

// Every position the pattern-matched appliances know, each occupied as
// the class a full table wants; 2 PMX, 2 CPUs on 1 die.
inline void patternFamily(HalTest::Inventory& inv) {
    inv.fx.add(1, 1, 0, kCavium, 0x0003, kCryptoClass);
    inv.fx.add(1, 3, 0, kCavium, 0x0001, kCryptoClass);
    inv.fx.add(1, 4, 0, kCavium, 0x0001, kCryptoClass);
    inv.fx.add(2, 3, 0, kCavium, 0x0001, kCryptoClass);
    inv.fx.add(1, 5, 0, kCavium, 0x0006, kCryptoClass);
    inv.fx.add(2, 2, 0, 0x193F, 0x0001, 0xff00);
    for (uint8_t bus : {9, 8, 6, 5}) {
        inv.fx.add(bus, 1, 0, kCavium, 0x0001, kCryptoClass);
    }
    inv.fx.add(2, 1, 0, kCavium, 0x0004, 0x0580);
    inv.fx.add(3, 1, 0, kCavium, 0x0004, kCryptoClass);
    inv.fx.add(4, 3, 0, kCavium, 0x0003, kCryptoClass);
    provision(inv, 2, 2, 1);
}

// The fixed crypto positions of both K657 boards, two co-processor cards,
// and the chipset functions of the Gv157 board.
inline void fixedFamily(HalTest::Inventory& inv) {
    for (auto at : {std::make_pair(3, 1), std::make_pair(3, 2), std::make_pair(6, 1), std::make_pair(6, 2),
                    std::make_pair(2, 1), std::make_pair(7, 1)}) {
        inv.fx.add(static_cast<uint8_t>(at.first), static_cast<uint8_t>(at.second), 0, kCavium, 0x0001,
                   kCryptoClass);
    }
    inv.fx.add(4, 0, 0, 0x14E4, 0x5820, 0x0b40).rev(1);
    inv.fx.add(5, 0, 0, 0x14E4, 0x5821, 0x0b40).rev(1);
    inv.fx.add(0, 29, 4, 0x8086, 0x25AB, 0x0880);
    inv.fx.add(0, 31, 0, 0x8086, 0x25A1, 0x0601);
    provision(inv, 2, 2, 1);
}

// The Gv867's chipset function.
inline void gv867Family(HalTest::Inventory& inv) {
    inv.fx.add(0, 31, 0, 0x8086, 0x2640, 0x0601);
    provision(inv, 2, 2, 1);
}

// What a virtual guest is handed: the TRQ FPGA, the virtual QBRX and the
// two worker-lite functions at 0:4.0 to 0:7.0, a PLX bridge at 8:0 and
// four Nitrox3 virtual functions on bus 3 without their physical
// function. 2 CPUs on 1 die.
inline void guestFamily(HalTest::Inventory& inv) {
    uint8_t slot = 4;
    for (uint16_t devid : {0xF110, 0xF111, 0xF140, 0xF141}) {
        inv.fx.add(0, slot++, 0, 0xB7B7, devid, 0xff00);
    }
    inv.fx.add(8, 0, 0, 0x10B5, 0x8114, 0x0604).pcieLink(kX4);
    addNitrox3(inv, 3, 4, false);
    provision(inv, 2, 2, 1);
}

}  // namespace PciTables

#endif
