#ifndef HAL_TESTS_K76BOXES_H
#define HAL_TESTS_K76BOXES_H

#include <functional>
#include <memory>

#include "Inventory.h"
#include "svc/sw/appliance/K76SwSvc.h"

namespace HalTest {

// An Intel 450 host bridge whose byte 0x4A names IO bus 1, and two
// PCI-to-PCI bridges at 01:04.0 and 01:05.0 to buses 2 and 3.
inline void addK76Bridges(PciFixture& fx) {
    fx.add(0, 0, 0, 0x8086, 0x84C4, 0x0600).set8(0x4A, 1);
    fx.add(1, 4, 0, 0x1011, 0x0026, 0x0604).bridgeTo(2);
    fx.add(1, 5, 0, 0x1011, 0x0026, 0x0604).bridgeTo(3);
}

// Box A: the bridges, a four-port 0x9004:0x6915 card at devices 4 to 7 of
// bus 2 (position 4, unit 3), two 0x8086:0x1076 at devices 0 and 1 of bus 3
// (position 5, unit 2), and Intel NICs at 00:04.0 and 00:05.0 whose ids
// differ from the fixed records.
inline void addK76BoxA(PciFixture& fx) {
    addK76Bridges(fx);
    for (uint8_t dev = 4; dev <= 7; ++dev) {
        fx.add(2, dev, 0, 0x9004, 0x6915, 0x0200).rev(1);
    }
    fx.add(3, 0, 0, 0x8086, 0x1076, 0x0200).rev(5);
    fx.add(3, 1, 0, 0x8086, 0x1076, 0x0200).rev(5);
    fx.add(0, 4, 0, 0x8086, 0x1229, 0x0200).rev(0x10);
    fx.add(0, 5, 0, 0x8086, 0x1229, 0x0200).rev(0x10);
}

// Box B: the bridges and no NIC at all.
inline void addK76BoxB(PciFixture& fx) {
    addK76Bridges(fx);
}

// The model built over a fresh inventory of `fill`'s functions, while their
// configuration files still exist.
inline std::unique_ptr<Hal::SwSvc> buildK76(std::function<void(PciFixture&)> const& fill) {
    Inventory inv;
    fill(inv.fx);
    return std::make_unique<Hal::K76SwSvc>(inv.source());
}

inline std::unique_ptr<Hal::SwSvc> k76BoxA() {
    return buildK76(addK76BoxA);
}

inline std::unique_ptr<Hal::SwSvc> k76BoxB() {
    return buildK76(addK76BoxB);
}

}  // namespace HalTest

#endif
