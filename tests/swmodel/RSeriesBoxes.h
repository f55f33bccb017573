#ifndef HAL_TESTS_SWMODEL_RSERIESBOXES_H
#define HAL_TESTS_SWMODEL_RSERIESBOXES_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChassisBladeKit.h"
#include "Inventory.h"
#include "PciFixture.h"
#include "svc/sw/rseries/R651SwSvc.h"
#include "svc/sw/rseries/R916SwSvc.h"

namespace HalTest {

constexpr uint16_t kR651BridgeVendor = 0xB7B7;
constexpr uint16_t kR651CoProcessor = 0x0b40;  // the class the FPGA's functions show

// What an R651 model reads: its PCI functions, "/var/db/quasp" and the
// processor list.
struct R651Box {
    std::vector<PciFn> pci;
    std::optional<std::string> quasp;  // absent unless set
    unsigned cpus = 2;
    unsigned dies = 1;
};

// The enhanced bridge's function (device id 3) at bus:00.func.
inline PciFn r651Fpga(uint8_t bus, uint8_t func = 0, uint16_t devid = 3) {
    return {bus, 0, func, kR651BridgeVendor, devid, kR651CoProcessor, 5};
}

inline std::string pmxCount(int n) {
    return "quasp_pmx_count=" + std::to_string(n) + "\n";
}

// The model, built while the box's fixture tree is there.
inline std::unique_ptr<Hal::R651SwSvc> buildR651(R651Box const& box) {
    Inventory inv;
    for (PciFn const& f : box.pci) {
        inv.fx.add(f);
    }
    inv.root.write("/proc/cpuinfo", BladeKit::detail::cpuinfo(box.cpus, box.dies));
    if (box.quasp) {
        inv.root.write("/var/db/quasp", *box.quasp);
    }
    return std::make_unique<Hal::R651SwSvc>(inv.source());
}

// The R651 of the golden dump: the bridge at 06:00.0, two microkernels, one
// die.
inline std::unique_ptr<Hal::SwSvc> r651TwoPmxs() {
    return buildR651({{r651Fpga(6)}, pmxCount(2), 2, 1});
}

// An R651 whose bus shows no enhanced bridge.
inline std::unique_ptr<Hal::SwSvc> r651NoBridge() {
    return buildR651({{}, pmxCount(2), 2, 1});
}

inline std::unique_ptr<Hal::R916SwSvc> buildR916(std::vector<PciFn> const& fns) {
    Inventory inv;
    for (PciFn const& f : fns) {
        inv.fx.add(f);
    }
    return std::make_unique<Hal::R916SwSvc>(inv.source());
}

// The R916 of the golden dump: Ethernet functions at 01:00.0 and 01:02.0,
// with ids other than the NICs' own.
inline std::unique_ptr<Hal::SwSvc> r916OnBus1() {
    return buildR916({{1, 0, 0, 0x8086, 0x10c9, 0x0200, 2}, {1, 2, 0, 0x8086, 0x10c9, 0x0200, 2}});
}

}  // namespace HalTest

#endif
