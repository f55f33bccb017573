#ifndef HAL_TESTS_NIMBOGUESTKIT_H
#define HAL_TESTS_NIMBOGUESTKIT_H

// A virtual guest's world for one scenario: a fixture root whose PCI
// inventory lists the host's shared-memory devices (and whatever else the
// test adds before start()), and the simulated host over the root's
// "/dev/mem". The guest's singletons live for the process, so each scenario
// runs in a process of its own (HAL_RUN_ISOLATED of NetNs.h) and makes its
// kit there.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PciFixture.h"
#include "SimNimboHost.h"
#include "TestFiles.h"

namespace HalTest {

// Lists one area's PCI function in `pci`: vendor 0xB7B7, a memory
// controller, BAR0 and the first region's size.
inline PciFunction& listNimboDevice(PciFixture& pci, HalSim::NimboAreaSpec const& a) {
    PciFunction& f = pci.add(a.bus, a.slot, a.func, HalSim::SimNimboHost::kVendor, a.devid, 0x0500);
    f.base[0] = a.base;
    f.size[0] = a.size;
    return f;
}

// Lists every area's device in `pci` (unless `list` is false), writes the
// PCI fixture and starts the host over `root`'s "/dev/mem"; check the
// host's ready().
inline std::unique_ptr<HalSim::SimNimboHost> startNimboHost(
    TempDir const& root, PciFixture& pci,
    std::vector<HalSim::NimboAreaSpec> areas = HalSim::SimNimboHost::defaultAreas(), bool list = true) {
    if (list) {
        for (auto const& a : areas) {
            listNimboDevice(pci, a);
        }
    }
    pci.write();
    return std::unique_ptr<HalSim::SimNimboHost>(
        new HalSim::SimNimboHost(root.file("/dev/mem"), std::move(areas)));
}

// The host writes `text` as the guest's configuration (segment 1 of
// 0xF101); the library's status, 0 for done. The guest sees it at its next
// read (NimboHalCfg::refresh, or the first use of its singleton).
inline int writeNimboCfg(HalSim::SimNimboHost& host, std::string const& text) {
    return host.write(HalSim::SimNimboHost::kCfgDevid, HalSim::SimNimboHost::kCfgSeg, text);
}

struct NimboGuestKit {
    FixtureRoot root;
    PciFixture pci{root};
    std::unique_ptr<HalSim::SimNimboHost> host;

    // Lists one area's PCI function (listNimboDevice).
    PciFunction& listDevice(HalSim::NimboAreaSpec const& a) { return listNimboDevice(pci, a); }

    // Lists every area's device (unless `list` is false: the test lists what
    // it wants), writes the PCI fixture and starts the host. False when the
    // host did not come up.
    bool start(std::vector<HalSim::NimboAreaSpec> areas = HalSim::SimNimboHost::defaultAreas(),
               bool list = true) {
        host = startNimboHost(root, pci, std::move(areas), list);
        return host->ready();
    }

    // The host writes `text` as the guest's configuration (writeNimboCfg).
    int writeCfg(std::string const& text) { return writeNimboCfg(*host, text); }

    // start() with the default areas, and the configuration `text` in
    // place before any guest service reads it.
    bool startWithCfg(std::string const& text) { return start() && writeCfg(text) == 0; }

    // The host writes `records` as the guest's VLANs (segment 5 of 0xF101).
    int writeVlans(std::string const& records) {
        return host->write(HalSim::SimNimboHost::kCfgDevid, HalSim::SimNimboHost::kVlanSeg, records);
    }
};

// One 40-byte VLAN record as the host writes it: the name in a 32-byte field
// (NUL-padded; a name of 32 bytes or more fills it without a NUL, cut), the
// tag little-endian, 6 reserved bytes of `fill`.
inline std::string nimboVlanRecord(std::string const& name, uint16_t tag, char fill = '\0') {
    std::string rec = name.substr(0, 32);
    rec.resize(32, '\0');
    rec += static_cast<char>(tag & 0xFF);
    rec += static_cast<char>(tag >> 8);
    rec.append(6, fill);
    return rec;
}

}  // namespace HalTest

#endif
