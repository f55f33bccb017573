/*
 * Exercises the K657 blade model through BladeKit::run, which builds an OpenK657SwSvc for a blade,
 * applies a steps lambda to it and returns an Outcome with a built flag, the dump, the notes the
 * steps wrote, and the model. The steps call the model's builder methods directly, so each test
 * chooses which parts exist and in what order. Where one run must compare several states, the
 * steps write intermediate dumps into the notes, and nicsOf parses them back with readSwDump.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChassisBladeKit.h"
#include "ChassisPartSwSvc.h"
#include "SwModelDump.h"

namespace {

using BladeKit::Outcome;
using HalTest::OpenK657SwSvc;
using Steps = std::function<void(OpenK657SwSvc&, std::ostream&)>;

// The NIC records of a dump noted by a case.
std::map<std::string, Hal::PciDevInfo> nicsOf(std::string const& dump) {
    // The dump is expected to parse fully; any unread text fails the calling test.
    HalTest::DumpedSwSvc m;
    std::string const unread = HalTest::readSwDump(dump, m);
    EXPECT_EQ("", unread);
    return m.nics;
}

// Prints bus:slot.func in decimal; for example, bus 4, slot 3, function 1 gives "4:3.1".
std::string location(Hal::PciDevInfo const& p) {
    return std::to_string(p.bus) + ":" + std::to_string(p.slot) + "." + std::to_string(p.func);
}

TEST(K657, AFreshModelHoldsNothing) {
    Outcome const o = BladeKit::run<OpenK657SwSvc>(BladeKit::blade(2, 8));
    BLADE_RAN(o);
    EXPECT_TRUE(o.built);
    // With no steps, nothing is stored, so the dump is empty.
    EXPECT_EQ("", o.dump);
}

// The generations against P4: P3 moves the second pair of traffic NICs to
// device 3; P2 places them all elsewhere and names its second management NIC
// by the slot. Each builder run again leaves the same ten records.
TEST(K657, NicGenerations) {
    Outcome const o =
        BladeKit::run<OpenK657SwSvc>(BladeKit::blade(2, 8), [](OpenK657SwSvc& m, std::ostream& note) {
            m.addP4Nics();
            std::string const p4 = HalTest::dumpSwSvc(m);
            // Running the P4 builder twice must not change the dump; the notes start with "same"
            // or "changed" to record this.
            m.addP4Nics();
            note << (HalTest::dumpSwSvc(m) == p4 ? "same" : "changed") << "\n" << p4;
            // The map is cleared between generations so each dump, and the final model, hold only
            // one generation's NICs.
            m.nics().clear();
            m.addP3Nics();
            note << "--\n" << HalTest::dumpSwSvc(m);
            m.nics().clear();
            m.addP2Nics();
        });
    BLADE_RAN(o);
    std::string::size_type const sep = o.notes.find("--\n");
    ASSERT_NE(std::string::npos, sep);
    ASSERT_EQ(0u, o.notes.find("same\n"));
    // The notes start with "same\n", five characters, so the P4 dump runs from offset 5 up to the
    // separator; the P3 dump follows the three characters of "--\n".
    std::map<std::string, Hal::PciDevInfo> const p4 = nicsOf(o.notes.substr(5, sep - 5));
    std::map<std::string, Hal::PciDevInfo> const p3 = nicsOf(o.notes.substr(sep + 3));
    ASSERT_EQ(10u, p4.size());
    ASSERT_EQ(10u, p3.size());
    for (auto const& r : p4) {
        SCOPED_TRACE(r.first);
        ASSERT_EQ(1u, p3.count(r.first));
        Hal::PciDevInfo moved = r.second;
        // These two are expected in slot 2 under P4; moving the copy to slot 3 lets the rest of
        // the record compare exactly with P3's.
        if (r.first == "nic0.3" || r.first == "nic0.4") {
            EXPECT_EQ(2u, moved.slot);
            moved.slot = 3;
        }
        std::ostringstream want, got;
        want << moved << " devindex=" << unsigned(moved.devindex);
        got << p3.at(r.first) << " devindex=" << unsigned(p3.at(r.first).devindex);
        EXPECT_EQ(want.str(), got.str());
    }

    // P2 was built last and never dumped, so it is read from the model itself.
    std::map<std::string, Hal::PciDevInfo> const& p2 = o.model->nics;
    ASSERT_EQ(10u, p2.size());
    // P2 names its second management NIC by the slot, "nic7.2", found at 4:3.1.
    EXPECT_EQ(0u, p2.count("nic7.1"));
    ASSERT_EQ(1u, p2.count("nic7.2"));
    EXPECT_EQ("4:3.1", location(p2.at("nic7.2")));
    EXPECT_EQ(0x1648, p2.at("nic7.2").devid);
    EXPECT_EQ(1, p2.at("nic7.2").owner);
    // The traffic NICs keep their index whatever their place.
    for (unsigned k = 1; k <= 8; ++k) {
        std::string const name = "nic0." + std::to_string(k);
        // nic0.k keeps index k - 1: nic0.1 has 0 and nic0.8 has 7.
        EXPECT_EQ(k - 1, p2.at(name).devindex) << name;
        EXPECT_EQ(2, p2.at(name).owner) << name;
        EXPECT_EQ(0x16a8, p2.at(name).devid) << name;
    }
}

// A K657 fabric replaces the base's fabric switch whole.
TEST(K657, FabricOverTheBasesFabric) {
    Outcome const o =
        BladeKit::run<OpenK657SwSvc>(BladeKit::blade(1, 4), [](OpenK657SwSvc& m, std::ostream&) {
            // The QBRX fabric is built first and the plain one after; the expectations below find
            // only the second's ports, all peering "10.2".
            m.addFab5675QBRX();
            m.addFab5675();
        });
    BLADE_RAN(o);
    Hal::Switch const& fabric = o.model->swmap().at(Hal::SW_5675_3);
    std::map<std::string, unsigned> ports;
    for (auto const& i : fabric.intfcs) {
        ports[i.first] = i.second.chipPort;
        EXPECT_EQ("10.2", i.second.peer) << i.first;
        EXPECT_EQ("5675_3", i.second.device) << i.first;
    }
    // The whole port map must match, so any port left over from the first builder would fail here.
    EXPECT_EQ((std::map<std::string, unsigned>{{"10.1", 1}, {"10.2", 5}, {"8.1", 8}, {"8.2", 6}}), ports);
    EXPECT_EQ(1u, fabric.fabric);
}

TEST(K657, PmxAndGastrelSwitchesFaceEachOther) {
    Outcome const o =
        BladeKit::run<OpenK657SwSvc>(BladeKit::blade(1, 4), [](OpenK657SwSvc& m, std::ostream&) {
            m.addPmx();
            m.addGastrel5697();
            m.addGastrelEdges();
        });
    BLADE_RAN(o);
    Hal::Switch const& pmx = o.model->swmap().at(Hal::SW_PMX);
    Hal::Switch const& gastrel = o.model->swmap().at(Hal::SW_5697_1);
    // Eight PMX ports and sixteen edges: one edge each way for every PMX and Gastrel pair.
    ASSERT_EQ(8u, pmx.intfcs.size());
    EXPECT_EQ(16u, o.model->swedges().size());
    for (unsigned k = 1; k <= 8; ++k) {
        std::string const p = "0." + std::to_string(k);
        std::string const g = "4." + std::to_string(k);
        SCOPED_TRACE(p);
        Hal::Intfc const& f = pmx.intfcs.at(p);
        EXPECT_EQ("nic" + p, f.device);
        EXPECT_EQ(k - 1, f.chipPort);
        // Only the first pair is primary on the PMX side, and only its edges are links; the rest
        // are plain.
        EXPECT_EQ(k == 1 ? 1 : 0, f.primary);
        EXPECT_EQ(p, gastrel.intfcs.at(g).peer);
        // The PMX side's edge names SW_ZIVO as its remote switch, while the Gastrel side's names
        // SW_PMX; each edge is looked up by its own local interface.
        Hal::EdgeRow const want[] = {
            {p.c_str(), Hal::SW_PMX, g.c_str(), Hal::SW_ZIVO,
             k == 1 ? Hal::SwSvc::EDGE_LINK : Hal::SwSvc::EDGE_PLAIN},
            {g.c_str(), Hal::SW_5697_1, p.c_str(), Hal::SW_PMX,
             k == 1 ? Hal::SwSvc::EDGE_LINK : Hal::SwSvc::EDGE_PLAIN},
        };
        for (Hal::EdgeRow const& w : want) {
            // Slots and shadow are expected to be zero on every one of these edges.
            EXPECT_EQ(HalTest::edgeFields({w.type, w.localIf, w.localSw, 0, w.remoteIf, w.remoteSw, 0, 0}),
                      HalTest::edgeFields(o.model->swedges().at(w.localIf)));
        }
    }
}

// Each edge set stores its own edges; the ones named alike replace each
// other, and the 4W4 set leaves an edge from a fabric port no builder makes.
TEST(K657, EdgeSetsShareTheFabricPorts) {
    // keys lists the edge map's keys in sorted order; fabric is the switch expected at the fabric
    // end of "8.1" and "9.1".
    struct Case {
        char const* name;
        Steps steps;
        std::vector<std::string> keys;
        Hal::SwitchName fabric;
    } const cases[] = {
        {"Wembril 4W4",
         [](OpenK657SwSvc& m, std::ostream&) { m.addWembril4W4Edges(); },
         {"10.1", "10.5", "8.1", "8.2", "9.1"},
         Hal::SW_5675_3},
        {"Wembril",
         [](OpenK657SwSvc& m, std::ostream&) { m.addWembrilEdges(); },
         {"10.1", "10.2", "8.1", "8.2", "9.1", "9.2"},
         Hal::SW_5675_3},
        {"Zorlim after Wembril",
         [](OpenK657SwSvc& m, std::ostream&) {
             m.addWembrilEdges();
             m.addZorlimEdges();
         },
         {"10.1", "10.2", "8.1", "8.2", "9.1", "9.2"},
         Hal::SW_5676},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own blade, so no edge carries over between cases.
        Outcome const o = BladeKit::run<OpenK657SwSvc>(BladeKit::blade(1, 4), c.steps);
        BLADE_RAN(o);
        std::vector<std::string> keys;
        for (auto const& e : o.model->swedges()) {
            keys.push_back(e.first);
            // Slots are never negative, so a zero sum means both are zero.
            EXPECT_EQ(0, e.second.localSlot + e.second.remoteSlot) << e.first;
            // Only the fabric's link to the first backplane switch is a shadow.
            EXPECT_EQ(e.first == "8.1" ? 1 : 0, e.second.shadow) << e.first;
        }
        // The keys are compared in the map's sorted order, so a missing, extra or renamed edge
        // fails; the 4W4 case expects "10.5" instead of "10.2", and no "9.2".
        EXPECT_EQ(c.keys, keys);
        EXPECT_EQ(c.fabric, o.model->swedges().at("8.1").localSw);
        // Zorlim after Wembril keeps the same six keys but moves both ends to SW_5676, so its
        // edges replace Wembril's under the same names.
        EXPECT_EQ(c.fabric, o.model->swedges().at("9.1").remoteSw);
    }
}

TEST(K657, ExternalFrontPanelCountsItsPorts) {
    Outcome const o =
        BladeKit::run<OpenK657SwSvc>(BladeKit::blade(1, 4), [](OpenK657SwSvc& m, std::ostream&) {
            m.addExt5697();
            m.addFab5676();
        });
    BLADE_RAN(o);
    Hal::Switch const& front = o.model->swmap().at(Hal::SW_5697_2);
    EXPECT_EQ(3, front.modid);
    // Twelve front ports, "1.1" to "1.12", plus the link "9.1".
    ASSERT_EQ(13u, front.intfcs.size());
    std::set<unsigned> chipPorts;
    for (unsigned k = 1; k <= 12; ++k) {
        Hal::Intfc const& f = front.intfcs.at("1." + std::to_string(k));
        EXPECT_EQ(k, f.portIndex) << f.name;
        EXPECT_EQ("9.1", f.peer) << f.name;
        EXPECT_EQ(0, f.hidden) << f.name;
        chipPorts.insert(f.chipPort);
    }
    EXPECT_EQ(12u, chipPorts.size());
    // Twelve distinct unsigned chip ports whose largest is 11 must be exactly 0 to 11.
    EXPECT_EQ(11u, *chipPorts.rbegin()) << "the front ports are chip ports 0 to 11";
    EXPECT_EQ("10.1", front.intfcs.at("9.1").peer);
    EXPECT_EQ(12, front.intfcs.at("9.1").chipPort);
    // The fabric added after the front panel holds four interfaces.
    EXPECT_EQ(4u, o.model->swmap().at(Hal::SW_5676).intfcs.size());
}

}  // namespace
