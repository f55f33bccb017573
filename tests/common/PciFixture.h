#ifndef HAL_TESTS_PCIFIXTURE_H
#define HAL_TESTS_PCIFIXTURE_H

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>

#include "TestFiles.h"

namespace HalTest {

// One PCI function of a fixture: its line of the kernel's function list and
// its 256-byte configuration image. The setters return the function so that
// a few chained calls describe it.
struct PciFunction {
    uint8_t bus = 0, slot = 0, func = 0;
    uint32_t irq = 0;
    // Printed 64 bits wide, as the kernel does; flag bits included.
    uint64_t base[6] = {0, 0, 0, 0, 0, 0};
    uint64_t rom = 0;
    uint64_t size[6] = {0, 0, 0, 0, 0, 0};
    std::string driver;
    // False: the function is listed but has no configuration file.
    bool hasConfig = true;
    std::array<uint8_t, 256> config{};

    PciFunction& set8(unsigned offset, uint8_t v);
    PciFunction& set16(unsigned offset, uint16_t v);
    PciFunction& set32(unsigned offset, uint32_t v);
    PciFunction& rev(uint8_t r);
    // A PCI-to-PCI bridge (class 0x0604, header type 1) to `secondary`.
    PciFunction& bridgeTo(uint8_t secondary);
    // A capability list of (offset, id) entries, linked in the given order,
    // the last one ending it; sets the status bit and the list pointer.
    PciFunction& caps(std::initializer_list<std::pair<uint8_t, uint8_t>> chain);
    // A chain of a power-management capability at 0x40 and a PCI Express
    // capability at 0x60 ending it, whose Link Status reads `linkStatus`.
    PciFunction& pcieLink(uint16_t linkStatus);
    PciFunction& noConfig();

    // The function's line of "/proc/bus/pci/devices", without the newline.
    std::string devicesLine() const;
};

// One PCI function by its location, ids, class and revision: what a model
// that probes the inventory looks at.
struct PciFn {
    uint8_t bus, slot, func;
    uint16_t vendor, devid, devclass;
    uint8_t rev;
};

// A set of PCI functions written under a fixture tree as the kernel shows
// them: "/proc/bus/pci/devices" and "/proc/bus/pci/BB/SS.F".
class PciFixture {
public:
    explicit PciFixture(TempDir const& root) : m_root(root) {}

    // Adds a function with its ids and class (base class in the high byte);
    // the reference stays valid for the fixture's life.
    PciFunction& add(uint8_t bus, uint8_t slot, uint8_t func, uint16_t vendor, uint16_t devid,
                     uint16_t devclass);
    PciFunction& add(PciFn const& f) {
        return add(f.bus, f.slot, f.func, f.vendor, f.devid, f.devclass).rev(f.rev);
    }

    // Writes (or rewrites) the list and every configuration file.
    void write() const;

private:
    TempDir const& m_root;
    std::deque<PciFunction> m_functions;
};

}  // namespace HalTest

#endif
