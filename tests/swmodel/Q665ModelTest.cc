#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BridgeView.h"
#include "LopBoardKit.h"
#include "LopBoardModels.h"
#include "ModelDiff.h"
#include "SwModelDump.h"
#include "core/LogLevel.h"
#include "svc/sw/blade/Q665P2SwSvc.h"
#include "svc/sw/blade/Q665SwSvc.h"

namespace {

using BoardKit::Outcome;

// The trunk's members as "name:master:flag", in order.
std::string q665TrunkMembers(Hal::SwSvc const& m) {
    std::string out;
    for (Hal::VTrunkMbr const& mb : m.vtrunkmap().at("default").members) {
        out += mb.name + ":" + std::to_string(mb.master) + ":" + std::to_string(mb.flag) + " ";
    }
    return out;
}

// Slot 2, eight processors and the mezzanine's bridge on bus 5 with 16
// engines: eight ordinary ones, eight overflow ones. Only "0" in "/QBRX"
// keeps it unpublished.
TEST(Q665Model, ActivationFilePublishesTheMezzanineBridge) {
    char const* const published = "0 1 2 3 8 9 10 11 4x 5x 6x 7x 12x 13x 14x 15x";
    char const* const trunk = "0.1:1:1 0.2:0:0 0.3:0:0 0.4:0:0 0.5:0:0 0.6:0:0 0.7:0:0 0.8:0:0 ";
    std::vector<std::string> const publishing = {"Publishing QBRX interfaces on bus 5 XNLs:8 (extra:8)",
                                                 "Activate mezzanine QBRXe on bus 5"};
    struct Case {
        char const* name;
        std::optional<std::string> qbrx;
        unsigned state;
        std::vector<std::string> notices;
        char const* places;
        char const* port;  // where "4.2" and "4.3" lead
        char const* trunk;
    } const cases[] = {
        {"absent", std::nullopt, 1, publishing, published, "0.1@26", trunk},
        {"blank and 7", std::string(" 7\n"), 1, publishing, published, "0.1@26", trunk},
        {"no number", std::string("-1"), 1, publishing, published, "0.1@26", trunk},
        {"0", std::string("0\n"), 0, {"Not publishing any QBRXs"}, "no switch", "none", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LopKit::Board b = LopKit::board(2);
        HalTest::addEnhancedBridge(b, 5, 16);
        b.qbrx = c.qbrx;
        Outcome const o = LopKit::run<Hal::Q665SwSvc>(b);
        BOARD_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        Hal::SwSvc const& m = *o.model;
        EXPECT_EQ(std::vector<std::string>{"Set QBRX activate state to " + std::to_string(c.state)},
                  o.lines(Hal::LOG_LVL_INFO));
        EXPECT_EQ(c.notices, o.lines(Hal::LOG_LVL_NOTICE));
        EXPECT_EQ(c.places, HalTest::bridgePlaces(m, Hal::SW_QBRX));
        EXPECT_EQ(c.state == 0 ? "none" : "0.1@26", HalTest::edgeTarget(m, "4.1"));
        EXPECT_EQ(c.port, HalTest::edgeTarget(m, "4.2"));
        EXPECT_EQ(c.port, HalTest::edgeTarget(m, "4.3"));
        EXPECT_EQ(c.trunk, q665TrunkMembers(m));
        EXPECT_EQ(8u, m.vtrunkmap().at("default").id);
        if (c.state == 0) {
            EXPECT_TRUE(m.qbrxmap().empty());
            continue;
        }
        ASSERT_EQ(1u, m.qbrxmap().size());
        Hal::QBRX const& q = m.qbrxmap().at("qbrx_lbb0");
        EXPECT_EQ("5 1 9 6", std::to_string(q.bus) + " " + std::to_string(q.modid) + " " +
                                 std::to_string(q.xnlCount) + " " + std::to_string(q.devid));
        EXPECT_EQ(2u, m.pci().at("nic0.16").flags);
    }
}

// What the blade finds on the bus: a bridge without engines still gets its
// ports' edges and the activation line; without an enhanced bridge the
// data plane is reported down, even when "/QBRX" asks for none; of two, the
// first in the inventory is the mezzanine's.
TEST(Q665Model, BridgesFoundOnTheBus) {
    struct Case {
        char const* name;
        std::vector<uint8_t> buses;  // enhanced bridges, in inventory order
        unsigned engines;
        std::optional<std::string> qbrx;
        std::vector<std::string> notices;
        std::vector<std::string> emergencies;
        char const* port;  // where "4.2" leads
        std::size_t switches;
    } const cases[] = {
        {"no engines", {5}, 0, std::nullopt,
         {"No QBRXE2 XNL device found on bus 5", "Activate mezzanine QBRXe on bus 5"}, {}, "0.1@26", 2},
        {"none, state 0", {}, 0, std::string("0"), {},
         {"Dataplane INOPERABLE - No QBRXe2 found on this platform (Q665)."}, "none", 2},
        {"none", {}, 0, std::nullopt, {},
         {"Dataplane INOPERABLE - No QBRXe2 found on this platform (Q665)."}, "none", 2},
        {"two", {6, 9}, 8,  std::nullopt,
         {"Publishing QBRX interfaces on bus 6 XNLs:8 (extra:0)", "Activate mezzanine QBRXe on bus 6"}, {}, "0.1@26",
         3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LopKit::Board b = LopKit::board(2);
        for (uint8_t bus : c.buses) {
            HalTest::addEnhancedBridge(b, bus, c.engines);
        }
        // An older bridge is no enhanced one.
        BoardKit::addBridge(b, 3, 8);
        b.qbrx = c.qbrx;
        Outcome const o = LopKit::run<Hal::Q665SwSvc>(b);
        BOARD_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        Hal::SwSvc const& m = *o.model;
        EXPECT_EQ(c.notices, o.lines(Hal::LOG_LVL_NOTICE));
        EXPECT_EQ(c.emergencies, o.lines(Hal::LOG_LVL_EMERG));
        EXPECT_EQ(c.port, HalTest::edgeTarget(m, "4.2"));
        EXPECT_EQ(c.port, HalTest::edgeTarget(m, "4.3"));
        EXPECT_EQ(c.switches, m.swmap().size());
        EXPECT_EQ(0u, m.swmap().count(Hal::SW_QBRX_B));
        if (c.switches == 3) {
            EXPECT_EQ(6u, m.pci().at("qbrx_lbb0").bus);
            EXPECT_EQ(std::set<std::string>{"qbrx_lbb0"}, [&m] {
                std::set<std::string> names;
                for (auto const& q : m.qbrxmap()) {
                    names.insert(q.first);
                }
                return names;
            }());
        }
        // Switch 36, its NIC and its fixed edges whatever the bridge.
        EXPECT_EQ(16u, m.swmap().at(Hal::SW_56822).intfcs.size());
        EXPECT_EQ(1u, m.pci().count("56822"));
        EXPECT_EQ("4.1@0", HalTest::edgeTarget(m, "5.1"));
        EXPECT_EQ("@37", HalTest::edgeTarget(m, "4.4"));
    }
}

// The P2 blade's model is the Q665's but for its three ports towards the
// mezzanine, which run one speed class lower.
TEST(Q665Model, P2DiffersOnlyOnTheUnit5Ports) {
    LopKit::Board b = LopKit::board(3);
    HalTest::addEnhancedBridge(b, 5, 16);
    Outcome const q665 = LopKit::run<Hal::Q665SwSvc>(b);
    BOARD_RAN(q665);
    Outcome const p2 = LopKit::run<Hal::Q665P2SwSvc>(b);
    BOARD_RAN(p2);
    ASSERT_TRUE(q665.built && p2.built) << q665.error << p2.error;
    EXPECT_EQ((std::set<std::string>{"intfc 36 \"5.1\"", "intfc 36 \"5.2\"", "intfc 36 \"5.3\""}),
              HalTest::changedKeys(*q665.model, *p2.model));
    for (char const* port : {"5.1", "5.2", "5.3"}) {
        Hal::Intfc const& a = q665.model->swmap().at(Hal::SW_56822).intfcs.at(port);
        Hal::Intfc b2 = p2.model->swmap().at(Hal::SW_56822).intfcs.at(port);
        EXPECT_EQ("7 7 6 6", std::to_string(a.speed) + " " + std::to_string(a.altSpeed) + " " +
                                 std::to_string(b2.speed) + " " + std::to_string(b2.altSpeed))
            << port;
        b2.speed = a.speed;
        b2.altSpeed = a.altSpeed;
        EXPECT_EQ(HalTest::intfcFields(a), HalTest::intfcFields(b2)) << port;
    }
    // The P2 builds the Q665 first: both log the same.
    EXPECT_EQ(q665.lines(Hal::LOG_LVL_NOTICE), p2.lines(Hal::LOG_LVL_NOTICE));
}

}  // namespace
