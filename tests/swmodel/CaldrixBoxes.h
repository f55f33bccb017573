#ifndef HAL_TESTS_SWMODEL_CALDRIXBOXES_H
#define HAL_TESTS_SWMODEL_CALDRIXBOXES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "Inventory.h"
#include "base/HwBackend.h"
#include "base/SimPortIo.h"
#include "base/TimeSource.h"
#include "dev/port/SbGpioDev.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/caldrix/K586SwSvc.h"
#include "svc/sw/caldrix/K651SwSvc.h"
#include "svc/sw/caldrix/K916SwSvc.h"
#include "svc/sw/caldrix/M363SwSvc.h"
#include "svc/sw/caldrix/M637SwSvc.h"

namespace CaldrixKit {

const uint16_t kBridgeVendor = 0xB7B7;
const uint16_t kBridgeClass = 0x0b40;
// Where the on-board bridge's registers lie in the physical memory file.
const uint32_t kBar0 = 0x100000;

// A Caldrix box on a fixture root: its PCI functions, the PMX count, the
// processors, the override file, the physical memory that holds the on-board
// bridge's registers, the southbridge's power-management registers behind
// their index and data ports on a simulated port bus, and a fake clock.
// Built models see only what the box holds.
struct Box {
    HalTest::Inventory inv;
    Hal::Hw::ScopedSimBackend hw;
    Hal::Time::ScopedFakeSource clock;
    HalTest::PhysMemImage mem{inv.root.file("/dev/mem")};
    std::shared_ptr<Hal::Hw::SimCmosBank> pm =
        std::make_shared<Hal::Hw::SimCmosBank>(Hal::SbGpioDev::kPmIndexPort);
    // What the on-board bridge's register 0x104 held at each write to the
    // southbridge's data port.
    std::vector<uint32_t> enableAtWrites;
    // The bridges' BAR0, for the bridges added after it is set.
    uint32_t bar0 = kBar0;

    Box() {
        cpus(2, 1);
        hw.sim().ports().plug(Hal::SbGpioDev::kPmIndexPort, 2, pm);
        hw.sim().ports().observe([this](Hal::Hw::PortAccess const& a) {
            if (a.out && a.port == Hal::SbGpioDev::kPmDataPort) {
                enableAtWrites.push_back(reg(0x104));
            }
        });
    }
    ~Box() { hw.sim().ports().observe(nullptr); }

    void pmxs(unsigned n) { inv.root.write("/var/db/quasp", "quasp_pmx_count=" + std::to_string(n) + "\n"); }
    // `count` processors spread over `dies` packages.
    void cpus(unsigned count, unsigned dies) {
        std::string text;
        for (unsigned i = 0; i < count; ++i) {
            text +=
                "processor\t: " + std::to_string(i) + "\nphysical id\t: " + std::to_string(i % dies) + "\n\n";
        }
        inv.root.write("/proc/cpuinfo", text);
    }
    void qbrx(std::string const& text) { inv.root.write("/QBRX", text); }

    HalTest::PciFunction& fn(uint8_t bus, uint8_t slot, uint16_t devid, uint8_t rev) {
        return inv.fx.add(bus, slot, 0, kBridgeVendor, devid, kBridgeClass).rev(rev);
    }
    // A bridge of separate functions on `bus`: the LBB at device 0, with
    // BAR0 (and a flag bit) in its configuration space, then `xnls` XNL
    // engines.
    void bridge(uint8_t bus, unsigned xnls, uint16_t lbbDevid = 1, uint16_t xnlDevid = 2, uint8_t rev = 2) {
        fn(bus, 0, lbbDevid, rev).set32(0x10, bar0 | 0x8);
        for (unsigned i = 0; i < xnls; ++i) {
            fn(bus, static_cast<uint8_t>(1 + i), xnlDevid, rev);
        }
    }
    // The on-board bridge on `bus`, its strap register 0x24 reading `strap`.
    void onBoard(uint8_t bus, unsigned xnls, uint32_t strap) {
        bridge(bus, xnls);
        setReg(0x24, strap);
    }
    // The register at `offset` from the bridge's BAR0.
    uint32_t reg(unsigned offset) const { return word(bar0 + offset); }
    void setReg(unsigned offset, uint32_t v) { setWord(bar0 + offset, v); }
    // The 32-bit word at physical address `addr`.
    uint32_t word(uint32_t addr) const {
        std::string const b = mem.get(addr, 4);
        return uint8_t(b[0]) | uint8_t(b[1]) << 8 | uint8_t(b[2]) << 16 | uint32_t(uint8_t(b[3])) << 24;
    }
    void setWord(uint32_t addr, uint32_t v) { mem.put(addr, HalTest::le32(v)); }

    template <class Model>
    std::unique_ptr<Model> build() {
        return std::make_unique<Model>(inv.source());
    }
};

// The boxes of the walker and the golden dumps, each in its default state 1.

// Four PMXs and the on-board bridge with six XNL engines on bus 3.
inline std::unique_ptr<Hal::SwSvc> k586Box() {
    Box b;
    b.pmxs(4);
    b.bridge(3, 6);
    return b.build<Hal::K586SwSvc>();
}

// The on-board bridge's LBB alone.
inline std::unique_ptr<Hal::SwSvc> k586NoXnlBox() {
    Box b;
    b.pmxs(4);
    b.bridge(3, 0);
    return b.build<Hal::K586SwSvc>();
}

// The K586's bridge, strapped for HiGig.
inline std::unique_ptr<Hal::SwSvc> k651Box() {
    Box b;
    b.pmxs(4);
    b.onBoard(3, 6, 2);
    return b.build<Hal::K651SwSvc>();
}

// Six PMXs on two dies; the mezzanine's single function on bus 4, the
// on-board bridge strapped for HiGig with three XNL engines on bus 3.
inline std::unique_ptr<Hal::SwSvc> k916Box() {
    Box b;
    b.pmxs(6);
    b.cpus(4, 2);
    b.onBoard(3, 3, 2);
    b.fn(4, 0, 3, 1);
    return b.build<Hal::K916SwSvc>();
}

// Eight PMXs; on-board bridges with four XNL engines each on buses 3 and 5.
inline std::unique_ptr<Hal::SwSvc> m637Box() {
    Box b;
    b.pmxs(8);
    b.bridge(3, 4);
    b.bridge(5, 4);
    return b.build<Hal::M637SwSvc>();
}

// Eight PMXs; on-board bridges on buses 3 and 5, enhanced bridges (LBB 4,
// XNL engines 5) on buses 7 and 9, two engines each.
inline void m363Bridges(Box& b) {
    b.bridge(3, 2);
    b.bridge(5, 2);
    b.bridge(7, 2, 4, 5, 3);
    b.bridge(9, 2, 4, 5, 3);
}
inline std::unique_ptr<Hal::SwSvc> m363Box() {
    Box b;
    b.pmxs(8);
    m363Bridges(b);
    return b.build<Hal::M363SwSvc>();
}

}  // namespace CaldrixKit

#endif
