#ifndef HAL_TESTS_NIMBOMODELKIT_H
#define HAL_TESTS_NIMBOMODELKIT_H

// A virtual guest's switch model built in a forked child of its own
// (BoardKit.h): the guest configuration, the host's shared-memory interfaces,
// the VLAN manager and the PCI inventory are process-wide singletons. The
// child lists the guest's PCI functions beside the host's shared-memory
// devices, writes the processor list, starts the simulated host with the
// configuration text (and VLAN records) in place and builds the model.
//
//   NimboKit::Guest g = NimboKit::standardGuest();
//   g.cfg = "base_pmx_pu=6\n" + g.cfg;   // the first line of a key holds
//   BoardKit::Outcome o = NimboKit::run<Hal::NimboSwSvc>(g);
//   BOARD_RAN(o);

#include <cstdint>
#include <memory>
#include <string>

#include "BoardKit.h"
#include "NimboGuestKit.h"
#include "SimNimboHost.h"
#include "svc/sw/SwSvc.h"

namespace NimboKit {

constexpr uint16_t kBridgeVendor = 0xB7B7;
constexpr uint16_t kVlbbDevid = 0xF111;
constexpr uint16_t kAmdVendor = 0x1022;

// The guest's side: PCI functions (Board::pci), processors, and what the
// host writes before the model is built.
struct Guest : BoardKit::Board {
    std::string cfg;    // the configuration text (segment 1)
    std::string vlans;  // VLAN records (segment 5); not written when empty
};

// The guest's bridge functions on `bus`: the VLBB at device 0, then
// `engines` XNL functions of device id `xnlDevid` (BoardKit::addBridge).
inline void addGuestBridge(Guest& g, uint8_t bus, unsigned engines, uint16_t xnlDevid = 5) {
    BoardKit::addBridge(g, bus, engines, kVlbbDevid, xnlDevid);
}

// The model's golden guest: an AMD NIC at 00:03.0; the VLBB and four QBRXe
// engines (5:1.0 to 5:1.3) on bus 5; engines with ifnum 5 to 8 and q 0 to
// 3, entry 0 the master, base unit 4, bridge module id 7, guest "g1" of id 3
// with a MACSA pool of 16 from 100.
inline Guest standardGuest() {
    Guest g;
    g.pci.push_back({0, 3, 0, kAmdVendor, 0x2000, 0x0200, 0x10});
    addGuestBridge(g, 5, 4);
    g.cfg =
        "qbrx0_modid=7\n"
        "qbrx0_xnl_count=4\n"
        "qbrx0_xnl0_q=0\nqbrx0_xnl0_ifnum=5\nqbrx0_xnl0_master=true\n"
        "qbrx0_xnl1_q=1\nqbrx0_xnl1_ifnum=6\nqbrx0_xnl1_master=false\n"
        "qbrx0_xnl2_q=2\nqbrx0_xnl2_ifnum=7\nqbrx0_xnl2_master=false\n"
        "qbrx0_xnl3_q=3\nqbrx0_xnl3_ifnum=8\nqbrx0_xnl3_master=false\n"
        "base_pmx_pu=4\n"
        "vm_name=g1\n"
        "nimbo_id=3\n"
        "macsa_pool_base=100\n"
        "macsa_pool_size=16\n";
    return g;
}

// `cfg` without the lines of `key`.
inline std::string dropKey(std::string const& cfg, std::string const& key) {
    std::string out;
    std::string::size_type at = 0;
    while (at < cfg.size()) {
        std::string::size_type end = cfg.find('\n', at);
        end = end == std::string::npos ? cfg.size() : end + 1;
        if (cfg.compare(at, key.size() + 1, key + "=") != 0) {
            out.append(cfg, at, end - at);
        }
        at = end;
    }
    return out;
}

// Builds `Model` (default-constructible) for guest `g` in a forked child and
// runs `steps` on it there.
template <class Model>
BoardKit::Outcome run(Guest const& g, BoardKit::Steps<Model> const& steps = {}) {
    return BoardKit::outcomeIn([&](BoardKit::Outcome& o) -> std::string {
        HalTest::NimboGuestKit kit;
        for (HalTest::PciFn const& f : g.pci) {
            kit.pci.add(f);
        }
        kit.root.write("/proc/cpuinfo", BoardKit::detail::cpuinfo(g.cpus, g.dies));
        // The watchdog device leaves 00:03.0 to the guest's NIC.
        std::vector<HalSim::NimboAreaSpec> areas = HalSim::SimNimboHost::defaultAreas();
        for (HalSim::NimboAreaSpec& a : areas) {
            if (a.devid == HalSim::SimNimboHost::kWdgDevid) {
                a.slot = 0x1f;
            }
        }
        if (!kit.start(areas) || kit.writeCfg(g.cfg) != 0) {
            return "the simulated host did not start";
        }
        if (!g.vlans.empty() && kit.writeVlans(g.vlans) != 0) {
            return "the simulated host did not write the VLAN records";
        }
        BoardKit::build<Model>(o, steps);
        return std::string();
    });
}

// The model `Model` builds for `g`, read back (BoardKit::modelOf).
template <class Model>
std::unique_ptr<Hal::SwSvc> builtModel(Guest const& g) {
    return BoardKit::modelOf(run<Model>(g));
}

}  // namespace NimboKit

#endif
