// Fuzz target of the enhanced bridge builder: a bridge vendor's function list
// and the counts that size the bridge (XNL and LBB functions, CPUs, dies,
// bridges, overflow engines and their offset, a preset counter) through
// addQBRXe2 over a scratch HAL_ROOT. Whatever the counts, the bridge holds no
// more engines than its bus shows, one interface and one NIC record per
// engine, and the counter moves by the engines added.
// Input: XNL count, LBB count, CPUs (signed), dies, bridges, extra XNLs, XNL
// offset, preset counter, bus mode (odd: any bus), bridge index, then one
// byte per XNL choosing its bus (odd: bus 6, else 5). Missing bytes read 0.
// The inventory is one a machine can have: LBBs at devices 0 and 1, XNL i at
// device 2 + i, so at most 30 XNLs in the 32 devices of a bus.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScratchRoot.h"
#include "base/HalRoot.h"
#include "core/LogSvc.h"
#include "dev/pci/PciDev.h"
#include "svc/sw/SwSvcHlprs.h"

namespace {

std::string root;

class Sink : public Hal::LogCallback {
public:
    void log(Hal::LogLevel, std::string const&, char const*, unsigned int, bool) override {}
};
Sink sink;

const unsigned kDevices = 32;  // device numbers of a bus, 5 bits
const unsigned kFirstXnl = 2;  // after the LBBs
const unsigned kMaxXnls = kDevices - kFirstXnl;

struct Fn {
    unsigned bus, slot;
    uint16_t devid;
};

void writeFunctions(std::vector<Fn> const& fns) {
    std::filesystem::remove_all(root + "/proc/bus/pci");
    std::string list;
    for (Fn const& f : fns) {
        // A device number past 31 would spill into the bus byte of the
        // location and name another bus, whose files do not exist.
        if (f.slot >= kDevices || f.bus > 0xffu) {
            std::abort();
        }
        char line[96];
        std::snprintf(line, sizeof line, "%02x%02x\tb7b7%04x\t0\t%x\n", f.bus, f.slot << 3, f.devid,
                      0xfe000000u + (f.slot << 12));
        list += line;
        char dir[32], name[16];
        std::snprintf(dir, sizeof dir, "/proc/bus/pci/%02x", f.bus);
        std::snprintf(name, sizeof name, "/%02x.0", f.slot);
        std::filesystem::create_directories(root + dir);
        const std::string file = std::string(dir) + name;
        std::string config(256, '\0');
        config[0] = char(0xb7);
        config[1] = char(0xb7);
        config[2] = char(f.devid & 0xff);
        config[3] = char(f.devid >> 8);
        config[0x0A] = 0x40;
        config[0x0B] = 0x0b;
        std::ofstream(root + file, std::ios::binary) << config;
    }
    std::ofstream(root + "/proc/bus/pci/devices") << list;
}

void writeCpus(int cpus, int dies) {
    std::string text;
    for (int i = 0; i < cpus; ++i) {
        text += "processor\t: " + std::to_string(i) + "\nphysical id\t: " + std::to_string(i % dies) + "\n\n";
    }
    std::ofstream(root + "/proc/cpuinfo") << text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    root = HalFuzz::makeScratchRoot("qbrx");
    setenv(Hal::kHalRootEnv, root.c_str(), 1);
    std::filesystem::create_directories(root + "/proc");
    Hal::LogSvc::setCallback(&sink);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t in[10 + kMaxXnls] = {};
    std::copy(data, data + std::min(size, sizeof in), in);
    const unsigned xnls = in[0] % (kMaxXnls + 1);
    const unsigned lbbs = in[1] % 3;
    const int cpus = static_cast<int8_t>(in[2]);
    const int dies = 1 + in[3] % 4;
    const uint8_t bridges = in[4] % 4;
    const uint8_t extraXnls = in[5];
    const uint32_t xnlExtra = in[6];
    const uint32_t preset = in[7];
    const int32_t bus = (in[8] & 1) != 0 ? -1 : 5;
    const uint32_t index = in[9] % 2;

    std::vector<Fn> fns;
    for (unsigned i = 0; i < lbbs; ++i) {
        fns.push_back({5, i, 6});
    }
    unsigned onBus5 = 0;
    for (unsigned i = 0; i < xnls; ++i) {
        unsigned b = (in[10 + i] & 1) != 0 ? 6 : 5;
        onBus5 += b == 5;
        fns.push_back({b, kFirstXnl + i, 7});
    }
    writeFunctions(fns);
    writeCpus(cpus > 0 ? cpus : 4, dies);
    std::unique_ptr<Hal::PciDev> pci(new Hal::PciDev());

    std::map<Hal::SwitchName, Hal::Switch> switches;
    std::map<std::string, Hal::SwEdge> edges;
    std::map<std::string, Hal::PciDevInfo> nics;
    std::map<std::string, Hal::QBRX> qbrxs;
    Hal::PciDev const* list = pci.get();
    Hal::SwSvcHlprs h(switches, edges, nics, qbrxs, [list]() -> Hal::PciDev const& { return *list; });
    h.xnlCounter = preset;
    h.xnlExtra = xnlExtra;
    h.addQBRXe2(index, bus, "4.1", Hal::SW_5692_1, bridges, extraXnls, cpus);

    if (bridges == 0 && !(switches.empty() && nics.empty() && edges.empty() && qbrxs.empty())) {
        std::abort();
    }
    size_t engines = 0;
    for (auto const& s : switches) {
        engines += s.second.intfcs.size();
        for (auto const& i : s.second.intfcs) {
            if (nics.count("nic" + i.first) != 1 || i.second.device != "nic" + i.first) {
                std::abort();
            }
        }
    }
    // A given bus holds its own engines; any bus, those of the first one's.
    const size_t onBus = bus == 5 ? onBus5 : xnls;
    if (engines > onBus || h.xnlCounter - preset != engines) {
        std::abort();
    }
    return 0;
}
