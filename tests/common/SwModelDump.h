#ifndef HAL_TESTS_SWMODELDUMP_H
#define HAL_TESTS_SWMODELDUMP_H

#include <sstream>
#include <string>

#include "svc/sw/SwSvc.h"

namespace HalTest {

inline std::string quoted(std::string const& s) {
    return "\"" + s + "\"";
}

// All 22 fields of an interface, as the dump writes them after the key.
inline std::string intfcFields(Hal::Intfc const& f) {
    std::ostringstream os;
    auto const n = [](unsigned v) { return v; };  // u8 fields as numbers
    os << "name=" << quoted(f.name) << " peer=" << quoted(f.peer) << " zivo=" << n(f.zivo)
       << " device=" << quoted(f.device) << " enabled=" << n(f.enabled) << " hidden=" << n(f.hidden)
       << " primary=" << n(f.primary) << " portIndex=" << f.portIndex << " mediaType=" << f.mediaType
       << " speed=" << f.speed << " altSpeed=" << f.altSpeed << " backplane=" << n(f.backplane) << " mtu=" << f.mtu
       << " owner=" << f.owner << " role=" << f.role << " chipPort=" << f.chipPort << " comboPort=" << n(f.comboPort)
       << " frontPanel=" << n(f.frontPanel) << " portFlag=" << n(f.portFlag) << " zivoAccel=" << n(f.zivoAccel)
       << " internal=" << n(f.internal) << " ifIndex=" << f.ifIndex;
    return os.str();
}

// All 8 fields of an edge, as the dump writes them after the key.
inline std::string edgeFields(Hal::SwEdge const& f) {
    std::ostringstream os;
    auto const n = [](unsigned v) { return v; };
    os << "type=" << n(f.type) << " localIf=" << quoted(f.localIf) << " localSw=" << n(f.localSw)
       << " localSlot=" << n(f.localSlot) << " remoteIf=" << quoted(f.remoteIf) << " remoteSw=" << n(f.remoteSw)
       << " remoteSlot=" << n(f.remoteSlot) << " shadow=" << n(f.shadow);
    return os.str();
}

// The canonical text of a built switch model, one line per record, every map
// in its own order:
//   switch <code> name=<code> fabric= modid=
//   intfc <switch code> "<key>" followed by all 22 fields in declaration order
//   edge "<key>" followed by all 8 fields in declaration order
//   nic "<key>" <the record as the PCI printer writes it> modid= die=
//   vtrunk "<key>" id= name= vlan= mode= param2= param3= members=["<name>":master:flag ...]
//   bundle "<key>" joined= members=["<name>" ...] type=
//   qbrx "<key>" name= bus= modid= xnlCount= devid= bar0=0x<hex>
// Switches, interfaces and edges first, then NICs, trunks, bundles and bridge
// records. Numbers are decimal (switch and edge-type codes too), strings
// quoted, except inside the PCI printer's text.
inline std::string dumpSwSvc(Hal::SwSvc const& sw) {
    std::ostringstream os;
    auto const q = quoted;
    auto const n = [](unsigned v) { return v; };
    for (auto const& s : sw.swmap()) {
        os << "switch " << n(s.first) << " name=" << n(s.second.name) << " fabric=" << s.second.fabric
           << " modid=" << s.second.modid << "\n";
        for (auto const& i : s.second.intfcs) {
            os << "intfc " << n(s.first) << " " << q(i.first) << " " << intfcFields(i.second) << "\n";
        }
    }
    for (auto const& e : sw.swedges()) {
        os << "edge " << q(e.first) << " " << edgeFields(e.second) << "\n";
    }
    for (auto const& p : sw.pci()) {
        os << "nic " << q(p.first) << " " << p.second << " modid=" << n(p.second.modid) << " die=" << p.second.die
           << "\n";
    }
    for (auto const& t : sw.vtrunkmap()) {
        Hal::VTrunk const& f = t.second;
        os << "vtrunk " << q(t.first) << " id=" << f.id << " name=" << q(f.name) << " vlan=" << f.vlan
           << " mode=" << f.mode << " param2=" << f.param2 << " param3=" << f.param3 << " members=[";
        char const* sep = "";
        for (auto const& m : f.members) {
            os << sep << q(m.name) << ":" << n(m.master) << ":" << n(m.flag);
            sep = " ";
        }
        os << "]\n";
    }
    for (auto const& b : sw.ifbundlemap()) {
        Hal::IfBundle const& f = b.second;
        os << "bundle " << q(b.first) << " joined=" << n(f.joined) << " members=[";
        char const* sep = "";
        for (auto const& m : f.members) {
            os << sep << q(m);
            sep = " ";
        }
        os << "] type=" << n(f.type) << "\n";
    }
    for (auto const& r : sw.qbrxmap()) {
        Hal::QBRX const& f = r.second;
        os << "qbrx " << q(r.first) << " name=" << q(f.name) << " bus=" << f.bus << " modid=" << f.modid
           << " xnlCount=" << f.xnlCount << " devid=" << f.devid << " bar0=0x" << std::hex << f.bar0 << std::dec
           << "\n";
    }
    return os.str();
}

}  // namespace HalTest

#endif
