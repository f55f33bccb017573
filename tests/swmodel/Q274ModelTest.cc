#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BridgeView.h"
#include "ChassisBladeKit.h"
#include "SwModelDump.h"
#include "base/HwBackend.h"
#include "core/LogLevel.h"
#include "svc/platform/MibrelPlatformSvc.h"
#include "svc/sw/blade/Q274SwSvc.h"

namespace {

using BladeKit::Outcome;

// Slot 2 of 8, 24 processors and two enhanced bridges of 24 engines each,
// on buses 3 and 4 in that order of the inventory.
BladeKit::Blade q274Blade() {
    BladeKit::Blade b = BladeKit::blade(2, 8);
    b.cpus = 24;
    BladeKit::addEnhancedBridge(b, 3, 24);
    BladeKit::addEnhancedBridge(b, 4, 24);
    return b;
}

// The bridge found second is bridge 0. Both bridges share the CPUs, so
// each has 12 ordinary engines; the second's are numbered on from 0.13
// and each bridge's 12 overflow engines 12 past its running number, so no
// NIC record of the first bridge is written twice. "/QBRX" 1 gives bridge 0
// all the CPUs; 0 publishes none; anything else publishes both.
TEST(Q274Model, ActivationFilePublishesNoneOneOrBoth) {
    char const* const both = "Activate first QBRX on bus 4 second QBRX on bus 3";
    std::vector<std::string> const twoNotices = {"Publishing QBRX interfaces on bus 4 XNLs:12 (extra:12)",
                                                 "Publishing QBRX interfaces on bus 3 XNLs:12 (extra:12)", both};
    // Each half of a bridge gives six ordinary engines, then six overflow
    // engines, at their places on the bridge.
    char const* const halves = "0 1 2 3 4 5 12 13 14 15 16 17 6x 7x 8x 9x 10x 11x 18x 19x 20x 21x 22x 23x";
    char const* const allOrdinary = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23";
    struct Case {
        char const* name;
        std::optional<std::string> qbrx;
        unsigned state;
        std::vector<std::string> notices;
        std::vector<char const*> ports;  // where "4.1" to "4.6" lead
        char const* numbers26;
        char const* numbers27;
        char const* places26;
    } const cases[] = {
        {"absent", std::nullopt, 2, twoNotices,
         {"0.1@26", "0.1@26", "0.1@26", "0.13@27/12", "0.1@27", "0.1@27"}, "1-12 25-36", "13-24 37-48", halves},
        {"2", std::string("2\n"), 2, twoNotices,
         {"0.1@26", "0.1@26", "0.1@26", "0.13@27/12", "0.1@27", "0.1@27"}, "1-12 25-36", "13-24 37-48", halves},
        {"5", std::string("5"), 2, twoNotices,
         {"0.1@26", "0.1@26", "0.1@26", "0.13@27/12", "0.1@27", "0.1@27"}, "1-12 25-36", "13-24 37-48", halves},
        {"no number", std::string("on\n"), 2, twoNotices,
         {"0.1@26", "0.1@26", "0.1@26", "0.13@27/12", "0.1@27", "0.1@27"}, "1-12 25-36", "13-24 37-48", halves},
        {"1", std::string("1\n"), 1,
         {"Publishing QBRX interfaces on bus 4 XNLs:24 (extra:0)", "Activate one QBRXe on bus 4"},
         {"0.1@26", "0.1@26", "0.1@26", "none", "none", "none"}, "1-24", "no switch", allOrdinary},
        {"0", std::string("0"), 0, {"Not publishing any QBRXs"}, {"none", "none", "none", "none", "none", "none"},
         "no switch", "no switch", "no switch"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BladeKit::Blade b = q274Blade();
        b.qbrx = c.qbrx;
        Outcome const o = BladeKit::run<Hal::Q274SwSvc>(b);
        BLADE_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        Hal::SwSvc const& m = *o.model;
        EXPECT_EQ(std::vector<std::string>{"Set QBRX activate state to " + std::to_string(c.state)},
                  o.lines(Hal::LOG_LVL_INFO));
        EXPECT_EQ(c.notices, o.lines(Hal::LOG_LVL_NOTICE));
        EXPECT_EQ(std::vector<std::string>{}, o.lines(Hal::LOG_LVL_EMERG));
        std::vector<char const*> const ports = {"4.1", "4.2", "4.3", "4.4", "4.5", "4.6"};
        for (std::size_t i = 0; i < ports.size(); ++i) {
            EXPECT_EQ(c.ports[i], HalTest::edgeTarget(m, ports[i])) << ports[i];
        }
        EXPECT_EQ(c.numbers26, HalTest::engineNumbers(m, Hal::SW_QBRX));
        EXPECT_EQ(c.numbers27, HalTest::engineNumbers(m, Hal::SW_QBRX_B));
        EXPECT_EQ(c.places26, HalTest::bridgePlaces(m, Hal::SW_QBRX));
        // The trunk holds exactly the ordinary engines.
        ASSERT_EQ(1u, m.vtrunkmap().count("default"));
        EXPECT_EQ(c.state == 0 ? 0u : 24u, m.vtrunkmap().at("default").members.size());
    }
}

// Both bridges in detail: their records, NICs and the trunk over their
// ordinary engines.
TEST(Q274Model, TwoBridgesRecordsAndTrunk) {
    Outcome const o = BladeKit::run<Hal::Q274SwSvc>(q274Blade());
    BLADE_RAN(o);
    ASSERT_TRUE(o.built) << o.error;
    Hal::SwSvc const& m = *o.model;

    struct Nic {
        char const* name;
        uint32_t bus;
        uint32_t flags;
        uint32_t devindex;
    } const nics[] = {
        {"nic0.1", 4, 1, 0},    {"nic0.12", 4, 1, 11},  {"nic0.25", 4, 2, 24},   {"nic0.36", 4, 2, 35},
        {"nic0.13", 3, 1, 12},  {"nic0.24", 3, 1, 23},  {"nic0.37", 3, 2, 36},   {"nic0.48", 3, 2, 47},
        {"qbrx_lbb0", 4, 1, 0}, {"qbrx_lbb1", 3, 1, 12},
    };
    for (Nic const& n : nics) {
        auto const p = m.pci().find(n.name);
        ASSERT_NE(m.pci().end(), p) << n.name;
        EXPECT_EQ(n.bus, p->second.bus) << n.name;
        EXPECT_EQ(n.flags, p->second.flags) << n.name;
        EXPECT_EQ(n.devindex, p->second.devindex) << n.name;
    }
    // Every engine's link ends at its bridge's port.
    for (char const* e : {"0.1", "0.12", "0.25", "0.36"}) {
        EXPECT_EQ("4.1@43", HalTest::edgeTarget(m, e)) << e;
    }
    for (char const* e : {"0.13", "0.24", "0.37", "0.48"}) {
        EXPECT_EQ("4.4@43", HalTest::edgeTarget(m, e)) << e;
    }
    // 48 engines and two LBBs, nothing else: the blade has no host NICs.
    EXPECT_EQ(50u, m.pci().size());

    ASSERT_EQ(2u, m.qbrxmap().size());
    Hal::QBRX const& q0 = m.qbrxmap().at("qbrx_lbb0");
    Hal::QBRX const& q1 = m.qbrxmap().at("qbrx_lbb1");
    EXPECT_EQ("4 1 13 6", std::to_string(q0.bus) + " " + std::to_string(q0.modid) + " " +
                              std::to_string(q0.xnlCount) + " " + std::to_string(q0.devid));
    EXPECT_EQ("3 2 13 6", std::to_string(q1.bus) + " " + std::to_string(q1.modid) + " " +
                              std::to_string(q1.xnlCount) + " " + std::to_string(q1.devid));

    Hal::VTrunk const& t = m.vtrunkmap().at("default");
    EXPECT_EQ("24 65535 0 0 4096", std::to_string(t.id) + " " + std::to_string(t.vlan) + " " +
                                       std::to_string(t.mode) + " " + std::to_string(t.param2) + " " +
                                       std::to_string(t.param3));
    std::string marked;
    std::vector<std::string> names;
    for (Hal::VTrunkMbr const& mb : t.members) {
        names.push_back(mb.name);
        if (mb.master != 0 || mb.flag != 0) {
            marked += mb.name + ":" + std::to_string(mb.master) + ":" + std::to_string(mb.flag) + " ";
        }
    }
    std::vector<std::string> ordinary;
    for (uint32_t n = 1; n <= 24; ++n) {
        ordinary.push_back(HalTest::engineName(n));
    }
    std::sort(ordinary.begin(), ordinary.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ordinary, names);
    EXPECT_EQ("0.1:1:1 0.2:0:1 ", marked);
}

// Fewer than two enhanced bridges publish none, whatever the state; the
// older bridges (LBB device 1) are not counted.
TEST(Q274Model, FewerThanTwoEnhancedBridgesPublishNone) {
    struct Case {
        char const* name;
        std::vector<uint8_t> enhanced;
        std::optional<std::string> qbrx;
        unsigned count;
    } const cases[] = {
        {"one, state 1", {4}, std::string("1"), 1},
        {"one, state 0", {4}, std::string("0"), 1},
        {"none beside two older ones", {}, std::nullopt, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BladeKit::Blade b = BladeKit::blade(2, 8);
        b.cpus = 24;
        for (uint8_t bus : c.enhanced) {
            BladeKit::addEnhancedBridge(b, bus, 24);
        }
        if (c.enhanced.empty()) {
            BladeKit::addBridge(b, 3, 8);
            BladeKit::addBridge(b, 5, 8);
        }
        b.qbrx = c.qbrx;
        Outcome const o = BladeKit::run<Hal::Q274SwSvc>(b);
        BLADE_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        Hal::SwSvc const& m = *o.model;
        EXPECT_EQ(std::vector<std::string>{"Dataplane INOPERABLE - only " + std::to_string(c.count) +
                                           " QBRXes found on this platform (Q274)."},
                  o.lines(Hal::LOG_LVL_EMERG));
        EXPECT_EQ(std::vector<std::string>{}, o.lines(Hal::LOG_LVL_NOTICE));
        EXPECT_EQ(0u, m.swmap().count(Hal::SW_QBRX));
        EXPECT_EQ(0u, m.swmap().count(Hal::SW_QBRX_B));
        EXPECT_TRUE(m.pci().empty() && m.qbrxmap().empty());
        EXPECT_EQ("none", HalTest::edgeTarget(m, "4.2"));
        EXPECT_TRUE(m.vtrunkmap().at("default").members.empty());
    }
}

// The mesh ports are published at the chassis's backplane speed, every
// other port as stored, and the stored model stays as it is. A chassis of
// id 1 and revision 1 runs its backplane at 20 Gb/s (7). The chassis has 4
// slots: both halves of the mesh lie on switch 40, by the 4-slot table.
TEST(Q274Model, MeshPortsArePublishedAtTheBackplaneSpeed) {
    BladeKit::Blade b = BladeKit::blade(2, 4);
    b.cpld[9] |= 0x20;  // chassis revision 1
    Outcome const o = BladeKit::run<Hal::Q274SwSvc>(b, [](Hal::Q274SwSvc& m, std::ostream& os) {
        Hal::Hw::ScopedSimBackend hw;
        Hal::MibrelPlatformSvc platform;
        std::string const before = HalTest::dumpSwSvc(m);
        for (auto const& s : m.swmap()) {
            for (auto const& i : s.second.intfcs) {
                Hal::Intfc published = i.second;
                m.setMaxMediaSpeed(platform, published);
                if (published.speed != i.second.speed) {
                    os << s.first << "/" << i.first << ":" << published.speed << " ";
                }
            }
        }
        os << (HalTest::dumpSwSvc(m) == before ? "stored unchanged" : "stored changed");
    });
    BLADE_RAN(o);
    ASSERT_TRUE(o.built) << o.error;
    std::string want;
    for (char const* p : {"5.1", "5.2", "5.3", "5.4", "5.5", "5.6", "5.7", "6.1", "6.2", "6.3", "6.4", "6.5", "6.6",
                          "6.7"}) {
        want += std::string("40/") + p + ":7 ";
    }
    EXPECT_EQ(want + "stored unchanged", o.notes);
    Hal::SwSvc const& m = *o.model;
    EXPECT_EQ(8u, m.swmap().at(Hal::SW_56745).intfcs.at("5.8").speed);
    EXPECT_EQ(4u, m.swmap().at(Hal::SW_56844).intfcs.at("1.1").speed);

    // Slot 2 of 4: ports 5 to 7 of each half lead to slots 4, 1 and 3, the
    // others nowhere.
    std::string mesh;
    for (char const* p : {"5.1", "5.4", "5.5", "5.6", "5.7", "6.1", "6.5", "6.6", "6.7"}) {
        Hal::SwEdge const& e = m.swedges().at(p);
        mesh += std::string(p) + ">" + std::to_string(e.localSw) + "/" + std::to_string(e.remoteSw) + "/" +
                std::to_string(e.remoteSlot) + " ";
    }
    EXPECT_EQ("5.1>40/40/0 5.4>40/40/0 5.5>40/40/4 5.6>40/40/1 5.7>40/40/3 6.1>40/40/0 6.5>40/40/4 6.6>40/40/1 "
              "6.7>40/40/3 ",
              mesh);

    // The 40 Gb/s ports bundle four 10 Gb/s ports each, in the order given.
    struct Bundle {
        char const* name;
        bool joined;
        std::vector<std::string> members;
    } const bundles[] = {
        {"2.1", false, {"1.1", "1.2", "1.3", "1.4"}},
        {"2.2", false, {"1.5", "1.6", "1.7", "1.8"}},
        {"2.3", true, {"1.9", "1.10", "1.11", "1.12"}},
        {"2.4", true, {"1.13", "1.14", "1.15", "1.16"}},
    };
    EXPECT_EQ(4u, m.ifbundlemap().size());
    for (Bundle const& want : bundles) {
        Hal::IfBundle const& got = m.ifbundlemap().at(want.name);
        EXPECT_EQ(want.joined, got.joined != 0) << want.name;
        EXPECT_EQ(want.members, got.members) << want.name;
        EXPECT_EQ(Hal::IfBundle::TYPE_1, got.type) << want.name;
    }
}

// A blade model that tries to build a Q274 on the blade and keeps what its
// constructor threw; it is itself an empty chassis model, spaced as the
// Q274 left the module ids.
class Q274Attempt : public BladeKit::OpenBlade<> {
public:
    Q274Attempt() {
        try {
            Hal::Q274SwSvc q274;
        } catch (std::exception const& e) {
            error = e.what();
        }
    }
    std::string error;
};

// Six module ids a slot, for every chassis model of the process once a
// Q274 was tried, even when its constructor threw.
TEST(Q274Model, SixModuleIdsASlotEvenWhenBuildingFails) {
    struct Case {
        char const* name;
        bool silentPic;
        char const* notes;
    } const cases[] = {
        {"built", false, "[] 6: 5 11 17 23"},
        {"silent CPLD", true, "[Bad chassis totalslots detect] 6: 5 11 17 23"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BladeKit::Blade b = BladeKit::blade(1, 8);
        b.silentPic = c.silentPic;
        Outcome const o = BladeKit::run<Q274Attempt>(b, [](Q274Attempt& m, std::ostream& os) {
            os << "[" << m.error << "] " << m.modidsPerSlot() << ":";
            for (uint16_t slot = 1; slot <= 4; ++slot) {
                os << " " << m.adjustModid(slot, 5);
            }
        });
        BLADE_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        EXPECT_EQ(c.notes, o.notes);
    }
}

}  // namespace
