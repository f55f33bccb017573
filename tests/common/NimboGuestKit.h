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

struct NimboGuestKit {
    FixtureRoot root;
    PciFixture pci{root};
    std::unique_ptr<HalSim::SimNimboHost> host;

    // Lists one area's PCI function: vendor 0xB7B7, a memory controller,
    // BAR0 and the first region's size.
    PciFunction& listDevice(HalSim::NimboAreaSpec const& a) {
        PciFunction& f = pci.add(a.bus, a.slot, a.func, HalSim::SimNimboHost::kVendor, a.devid, 0x0500);
        f.base[0] = a.base;
        f.size[0] = a.size;
        return f;
    }

    // Lists every area's device (unless `list` is false: the test lists what
    // it wants), writes the PCI fixture and starts the host. False when the
    // host did not come up.
    bool start(std::vector<HalSim::NimboAreaSpec> areas = HalSim::SimNimboHost::defaultAreas(), bool list = true) {
        if (list) {
            for (auto const& a : areas) {
                listDevice(a);
            }
        }
        pci.write();
        host.reset(new HalSim::SimNimboHost(root.file("/dev/mem"), std::move(areas)));
        return host->ready();
    }

    // The host writes `text` as the guest's configuration (segment 1 of
    // 0xF101); the library's status, 0 for done. The guest sees it at its
    // next read (NimboHalCfg::refresh, or the first use of its singleton).
    int writeCfg(std::string const& text) {
        return host->write(HalSim::SimNimboHost::kCfgDevid, HalSim::SimNimboHost::kCfgSeg, text);
    }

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
