#ifndef HAL_TESTS_NIMBOGUESTKIT_H
#define HAL_TESTS_NIMBOGUESTKIT_H

// A virtual guest's world for one scenario: a fixture root whose PCI
// inventory lists the host's shared-memory devices (and whatever else the
// test adds before start()), and the simulated host over the root's
// "/dev/mem". The guest's singletons live for the process, so each scenario
// runs in a process of its own (HAL_RUN_ISOLATED of NetNs.h) and makes its
// kit there.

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
};

}  // namespace HalTest

#endif
