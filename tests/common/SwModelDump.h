/*
 * Turns a built switch model into one canonical text, and reads such text back into a model that
 * serves the same maps. dumpSwSvc walks each map of a Hal::SwSvc in that map's own order and
 * writes one line per record. It uses intfcFields and edgeFields for the long records and quoted
 * for strings. readSwDump cuts each line with dumpread::split into leading words and key=value
 * fields. dumpread::readLine then fills the matching map of a DumpedSwSvc by the line's first
 * word. Writer and reader share field names and layout, so a field added to one side must be added
 * to the other for a dump to read back and dump the same.
 */
#ifndef HAL_TESTS_SWMODELDUMP_H
#define HAL_TESTS_SWMODELDUMP_H

#include <cstddef>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "svc/sw/SwSvc.h"

namespace HalTest {

// Adds no escaping, so the reader's quote toggling in dumpread::split relies on the string holding
// no quote character of its own.
inline std::string quoted(std::string const& s) {
    return "\"" + s + "\"";
}

// All 22 fields of an interface, as the dump writes them after the key.
inline std::string intfcFields(Hal::Intfc const& f) {
    std::ostringstream os;
    // Widens each field to unsigned so that u8 fields go through the number overload of operator<<
    // and not the character one: enabled prints as 1, not as a control byte.
    auto const n = [](unsigned v) { return v; };  // u8 fields as numbers
    // These keys must match the names readLine asks for with num and text. The reader looks fields
    // up by name, so their order matters only to the canonical text that tests compare.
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
    // type also goes through n, so the edge-type code prints as a decimal number, which readLine
    // casts back to Hal::SwSvc::SwType.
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
        // The switch's name is a SwitchName and is printed through n as a plain number, like the
        // map key before it.
        os << "switch " << n(s.first) << " name=" << n(s.second.name) << " fabric=" << s.second.fabric
           << " modid=" << s.second.modid << "\n";
        for (auto const& i : s.second.intfcs) {
            // Each interface line repeats its switch's code as word 1 because readLine finds the
            // switch by that word. An interface line read first creates the switch entry.
            os << "intfc " << n(s.first) << " " << q(i.first) << " " << intfcFields(i.second) << "\n";
        }
    }
    for (auto const& e : sw.swedges()) {
        os << "edge " << q(e.first) << " " << edgeFields(e.second) << "\n";
    }
    // The record's own operator<< text is written as one unquoted word. readLine passes only word
    // 2 to pciGroups, so that text must stay a single blank-free run of name(hex) groups.
    for (auto const& p : sw.pci()) {
        os << "nic " << q(p.first) << " " << p.second << " modid=" << n(p.second.modid) << " die=" << p.second.die
           << "\n";
    }
    for (auto const& t : sw.vtrunkmap()) {
        Hal::VTrunk const& f = t.second;
        os << "vtrunk " << q(t.first) << " id=" << f.id << " name=" << q(f.name) << " vlan=" << f.vlan
           << " mode=" << f.mode << " param2=" << f.param2 << " param3=" << f.param3 << " members=[";
        // sep starts empty so the first member has no leading blank. Members are then parted by
        // single blanks, which dumpread::items splits on.
        char const* sep = "";
        for (auto const& m : f.members) {
            // Each member is written as "name":master:flag; readLine parts it at its last two
            // colons.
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
        // The bundle type follows the list, so the list must be closed before it.
        os << "] type=" << n(f.type) << "\n";
    }
    for (auto const& r : sw.qbrxmap()) {
        Hal::QBRX const& f = r.second;
        // bar0 is the only hex field. std::dec is restored straight after it so that later lines
        // print in decimal again.
        os << "qbrx " << q(r.first) << " name=" << q(f.name) << " bus=" << f.bus << " modid=" << f.modid
           << " xnlCount=" << f.xnlCount << " devid=" << f.devid << " bar0=0x" << std::hex << f.bar0 << std::dec
           << "\n";
    }
    return os.str();
}


// A model read back from its dump: how a model built in another process (a
// forked test child) reaches the test. Only what the dump shows is known;
// the PCI records' other fields stay 0.
class DumpedSwSvc : public Hal::SwSvc {
public:
    // Each override returns the public map that readLine fills, so code that takes a Hal::SwSvc
    // sees the read-back model.
    const std::map<Hal::SwitchName, Hal::Switch>& swmap() const override { return switches; }
    const std::map<std::string, Hal::SwEdge>& swedges() const override { return edges; }
    const std::map<std::string, Hal::PciDevInfo>& pci() const override { return nics; }

    std::map<Hal::SwitchName, Hal::Switch> switches;
    std::map<std::string, Hal::SwEdge> edges;
    std::map<std::string, Hal::PciDevInfo> nics;
    // These accessors give readLine write access to the inherited vtrunks, ifbundles and qbrxs
    // maps.
    std::map<std::string, Hal::VTrunk>& trunks() { return vtrunks; }
    std::map<std::string, Hal::IfBundle>& bundles() { return ifbundles; }
    std::map<std::string, Hal::QBRX>& bridges() { return qbrxs; }
};

namespace dumpread {

// Strips one pair of surrounding quotes. A value without both quotes, such as a number or a
// bracketed list, comes back unchanged, as does a lone quote, since the size must be at least 2.
inline std::string unquoted(std::string const& s) {
    return s.size() >= 2 && s.front() == '"' && s.back() == '"' ? s.substr(1, s.size() - 2) : s;
}

// One dump line: the words before and between its fields, and its key=value
// fields, quotes taken off; a bracketed list is one value.
struct Line {
    // The tokens that are not key=value, in order: word 0 is the record kind and word 1 its key.
    std::vector<std::string> words;
    // A later duplicate key overwrites the earlier one.
    std::map<std::string, std::string> fields;

    // Throws std::invalid_argument when the field is absent; readSwDump catches it and reports it
    // with the line number.
    std::string const& text(std::string const& key) const {
        auto const f = fields.find(key);
        if (f == fields.end()) {
            throw std::invalid_argument("no field " + key);
        }
        return f->second;
    }
    unsigned long num(std::string const& key, int base = 10) const {
        std::string const& v = text(key);
        std::size_t used = 0;
        // used tells where stoul stopped, so "12x" is rejected by the check below. stoul itself
        // throws invalid_argument when there are no digits and out_of_range on overflow.
        unsigned long const n = std::stoul(v, &used, base);
        if (used != v.size()) {
            throw std::invalid_argument("field " + key + " is not a number: " + v);
        }
        return n;
    }
    std::string const& word(std::size_t i) const {
        if (i >= words.size()) {
            throw std::invalid_argument("too few words");
        }
        return words[i];
    }
};

// Cuts at blanks that are outside quotes and outside brackets. Quote and bracket characters stay
// in the token until flush unquotes it. For example, vtrunk "t1" name="a b" members=["x":1:0
// "y":0:0] gives the words vtrunk and t1, the field name as a b, and members as the whole
// bracketed list.
inline Line split(std::string const& s) {
    Line out;
    std::string tok;
    bool quoted = false;
    int depth = 0;
    auto const flush = [&] {
        std::string::size_type const eq = tok.find('=');
        // A token is a field only when it does not begin with a quote and holds an '='. A quoted
        // key such as "a=b" therefore stays a word. The value starts after the first '='.
        if (!tok.empty() && tok.front() != '"' && eq != std::string::npos) {
            out.fields[tok.substr(0, eq)] = unquoted(tok.substr(eq + 1));
        } else if (!tok.empty()) {
            out.words.push_back(unquoted(tok));
        }
        tok.clear();
    };
    for (char const c : s) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '[') {
            // Brackets are counted only outside quotes, so a bracket inside a quoted name does not
            // change depth.
            ++depth;
        } else if (!quoted && c == ']') {
            --depth;
        }
        if (c == ' ' && !quoted && depth == 0) {
            flush();
        } else {
            tok += c;
        }
    }
    // The last token has no trailing blank to end it, so it is flushed here.
    flush();
    return out;
}

// The items of a bracketed list, each as written.
inline std::vector<std::string> items(std::string const& list) {
    // The brackets must be present. Items are cut at whitespace by stream extraction without
    // regard to quotes, and "[]" gives no items.
    if (list.size() < 2 || list.front() != '[' || list.back() != ']') {
        throw std::invalid_argument("not a list: " + list);
    }
    std::vector<std::string> out;
    std::istringstream in(list.substr(1, list.size() - 2));
    std::string item;
    while (in >> item) {
        out.push_back(item);
    }
    return out;
}

// The PCI printer's "name(hex)" groups.
inline std::map<std::string, unsigned long> pciGroups(std::string const& text) {
    // Takes the text from `at` up to the next '(' as a name and up to the next ')' as hex, then
    // moves past the ')'. One leading ':' is dropped, so "devclass(200):bus(3)" gives devclass 512
    // and bus 3. A repeated name keeps its last value.
    std::map<std::string, unsigned long> out;
    std::string::size_type at = 0;
    while (at < text.size()) {
        std::string::size_type const open = text.find('(', at);
        std::string::size_type const close = text.find(')', open);
        // Any text left over that lacks a '(' or a ')' also ends here with an exception.
        if (open == std::string::npos || close == std::string::npos) {
            throw std::invalid_argument("bad PCI record: " + text);
        }
        std::string name = text.substr(at, open - at);
        if (!name.empty() && name.front() == ':') {
            name.erase(0, 1);
        }
        out[name] = std::stoul(text.substr(open + 1, close - open - 1), nullptr, 16);
        at = close + 1;
    }
    return out;
}

// Chooses the record kind by word 0. Each branch writes into the entry named by the key word and
// creates it if needed, so lines may come in any order and a repeated key overwrites the entry. A
// missing field throws partway, leaving the entry partly written.
inline void readLine(Line const& l, DumpedSwSvc& out) {
    // An empty line has no word 0 and throws "too few words"; getline yields no extra empty line
    // for the dump's final newline.
    std::string const& kind = l.word(0);
    if (kind == "switch") {
        Hal::Switch& s = out.switches[static_cast<Hal::SwitchName>(std::stoul(l.word(1)))];
        s.name = static_cast<Hal::SwitchName>(l.num("name"));
        s.fabric = static_cast<uint32_t>(l.num("fabric"));
        s.modid = static_cast<uint16_t>(l.num("modid"));
    } else if (kind == "intfc") {
        // Word 1 picks the switch and word 2 the interface key, so an interface line may come
        // before its switch's line.
        Hal::Intfc& f = out.switches[static_cast<Hal::SwitchName>(std::stoul(l.word(1)))].intfcs[l.word(2)];
        f.name = l.text("name");
        f.peer = l.text("peer");
        f.zivo = static_cast<uint8_t>(l.num("zivo"));
        f.device = l.text("device");
        f.enabled = static_cast<uint8_t>(l.num("enabled"));
        f.hidden = static_cast<uint8_t>(l.num("hidden"));
        f.primary = static_cast<uint8_t>(l.num("primary"));
        f.portIndex = static_cast<uint32_t>(l.num("portIndex"));
        f.mediaType = static_cast<uint32_t>(l.num("mediaType"));
        f.speed = static_cast<uint32_t>(l.num("speed"));
        f.altSpeed = static_cast<uint32_t>(l.num("altSpeed"));
        f.backplane = static_cast<uint8_t>(l.num("backplane"));
        f.mtu = static_cast<uint32_t>(l.num("mtu"));
        f.owner = static_cast<uint32_t>(l.num("owner"));
        f.role = static_cast<uint32_t>(l.num("role"));
        f.chipPort = static_cast<uint16_t>(l.num("chipPort"));
        f.comboPort = static_cast<uint8_t>(l.num("comboPort"));
        f.frontPanel = static_cast<uint8_t>(l.num("frontPanel"));
        f.portFlag = static_cast<uint8_t>(l.num("portFlag"));
        f.zivoAccel = static_cast<uint8_t>(l.num("zivoAccel"));
        f.internal = static_cast<uint8_t>(l.num("internal"));
        f.ifIndex = static_cast<uint32_t>(l.num("ifIndex"));
    } else if (kind == "edge") {
        Hal::SwEdge& e = out.edges[l.word(1)];
        e.type = static_cast<Hal::SwSvc::SwType>(l.num("type"));
        e.localIf = l.text("localIf");
        e.localSw = static_cast<Hal::SwitchName>(l.num("localSw"));
        e.localSlot = static_cast<uint8_t>(l.num("localSlot"));
        e.remoteIf = l.text("remoteIf");
        e.remoteSw = static_cast<Hal::SwitchName>(l.num("remoteSw"));
        e.remoteSlot = static_cast<uint8_t>(l.num("remoteSlot"));
        e.shadow = static_cast<uint8_t>(l.num("shadow"));
    } else if (kind == "nic") {
        // Word 2 is the PCI printer's token. Every group read below must be present, since map::at
        // throws std::out_of_range otherwise. modid and die are ordinary fields after that token.
        std::map<std::string, unsigned long> const g = pciGroups(l.word(2));
        Hal::PciDevInfo& p = out.nics[l.word(1)];
        p.devclass = static_cast<uint16_t>(g.at("devclass"));
        p.bus = static_cast<uint32_t>(g.at("bus"));
        p.slot = static_cast<uint32_t>(g.at("slot"));
        p.func = static_cast<uint32_t>(g.at("func"));
        p.vendor = static_cast<uint16_t>(g.at("vendor"));
        p.devid = static_cast<uint16_t>(g.at("devid"));
        p.rev = static_cast<uint16_t>(g.at("rev"));
        p.devindex = static_cast<uint8_t>(g.at("devindex"));
        p.owner = static_cast<uint16_t>(g.at("owner"));
        p.flags = static_cast<uint32_t>(g.at("flags"));
        p.bandwidth_factor = static_cast<uint32_t>(g.at("bandwidth_factor"));
        p.modid = static_cast<uint8_t>(l.num("modid"));
        p.die = static_cast<uint32_t>(l.num("die"));
    } else if (kind == "vtrunk") {
        Hal::VTrunk& t = out.trunks()[l.word(1)];
        t.id = static_cast<uint16_t>(l.num("id"));
        t.name = l.text("name");
        t.vlan = static_cast<uint16_t>(l.num("vlan"));
        t.mode = static_cast<uint32_t>(l.num("mode"));
        t.param2 = static_cast<uint16_t>(l.num("param2"));
        t.param3 = static_cast<uint16_t>(l.num("param3"));
        // The list is cleared first, so a repeated vtrunk key replaces the members instead of
        // adding to them.
        t.members.clear();
        for (std::string const& item : items(l.text("members"))) {
            // "<name>":<master>:<flag>
            std::string::size_type const second = item.rfind(':');
            // Parting at the last two colons keeps a name that contains ':' whole: "a:b":1:0 gives
            // name a:b, master 1 and flag 0.
            std::string::size_type const first = item.rfind(':', second - 1);
            if (first == std::string::npos || second == std::string::npos) {
                throw std::invalid_argument("bad trunk member: " + item);
            }
            Hal::VTrunkMbr m;
            m.name = unquoted(item.substr(0, first));
            m.master = static_cast<uint8_t>(std::stoul(item.substr(first + 1, second - first - 1)));
            m.flag = static_cast<uint8_t>(std::stoul(item.substr(second + 1)));
            t.members.push_back(m);
        }
    } else if (kind == "bundle") {
        Hal::IfBundle& b = out.bundles()[l.word(1)];
        // Any nonzero value reads as true.
        b.joined = l.num("joined") != 0;
        b.type = static_cast<Hal::IfBundle::Type>(l.num("type"));
        // Cleared for the same reason as the trunk members.
        b.members.clear();
        for (std::string const& item : items(l.text("members"))) {
            b.members.push_back(unquoted(item));
        }
    } else if (kind == "qbrx") {
        Hal::QBRX& r = out.bridges()[l.word(1)];
        r.name = l.text("name");
        r.bus = static_cast<uint16_t>(l.num("bus"));
        r.modid = static_cast<uint16_t>(l.num("modid"));
        r.xnlCount = static_cast<uint16_t>(l.num("xnlCount"));
        r.devid = static_cast<uint16_t>(l.num("devid"));
        // Read in base 16, where stoul accepts the 0x prefix the dump writes: bar0=0x1f gives 31.
        r.bar0 = static_cast<uint32_t>(l.num("bar0", 16));
    } else {
        throw std::invalid_argument("unknown record " + kind);
    }
}

}  // namespace dumpread

// Reads a dump of dumpSwSvc into `out`. Returns what could not be read, by
// line, or an empty text; a dump that reads back dumps the same again.
inline std::string readSwDump(std::string const& text, DumpedSwSvc& out) {
    // Stops at the first line that fails, counting lines from 1. The records read before that line
    // stay in `out`. Only std::exception is caught.
    std::istringstream in(text);
    std::string line;
    for (unsigned n = 1; std::getline(in, line); ++n) {
        try {
            dumpread::readLine(dumpread::split(line), out);
        } catch (std::exception const& e) {
            return "line " + std::to_string(n) + ": " + e.what() + ": " + line;
        }
    }
    return std::string();
}

}  // namespace HalTest

#endif
