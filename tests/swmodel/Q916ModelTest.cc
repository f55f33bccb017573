#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BridgeView.h"
#include "ChassisBladeKit.h"
#include "GoldenFile.h"
#include "SwModelDump.h"
#include "core/LogLevel.h"
#include "svc/sw/blade/Q916c1Ru2SwSvc.h"

namespace {

using BladeKit::Outcome;

// Slot 1 of 4, the Zembal2 bridge on bus 5 and the Faldun bridge on bus 6,
// eight engines each, eight processors: the golden file's blade (with
// "/QBRX" holding 1).
BladeKit::Blade q916Blade() {
    BladeKit::Blade b = BladeKit::blade(1, 4);
    BladeKit::addBridge(b, 5, 8);
    BladeKit::addBridge(b, 6, 8);
    return b;
}

// The board fixes a bridge's port and placement: bus 5 at "4.1" in PCI
// order with every further engine as overflow, bus 6 at "4.2" balanced.
// "/QBRX" 1 makes bus 6 bridge 0; anything but 0 or 1 is state 0.
TEST(Q916Model, ActivationFileChoosesTheFirstBridge) {
    char const* const zembal2 = "Publishing QBRX interfaces on bus 5 XNLs:4 (extra:4)";
    char const* const faldun = "Publishing QBRX interfaces on bus 6 XNLs:4 (extra:4)";
    char const* const inOrder = "0 1 2 3 4x 5x 6x 7x";
    char const* const balanced = "0 1 4 5 6x";
    struct Case {
        char const* name;
        std::optional<std::string> qbrx;
        unsigned state;
        std::vector<std::string> notices;
        char const* port1;  // where "4.1" and "4.2" lead
        char const* port2;
        char const* places26;
        char const* places27;
        unsigned lbb0Bus;
    } const cases[] = {
        {"absent", std::nullopt, 0,
         {zembal2, faldun, "Activate 1st QBRX on Zembal2 bus 5 2nd QBRX on Faldun bus 6"}, "0.1@26", "0.9@27/8",
         inOrder, balanced, 5},
        {"2", std::string("2"), 0,
         {zembal2, faldun, "Activate 1st QBRX on Zembal2 bus 5 2nd QBRX on Faldun bus 6"}, "0.1@26", "0.9@27/8",
         inOrder, balanced, 5},
        {"abc", std::string("abc"), 0,
         {zembal2, faldun, "Activate 1st QBRX on Zembal2 bus 5 2nd QBRX on Faldun bus 6"}, "0.1@26", "0.9@27/8",
         inOrder, balanced, 5},
        {"1", std::string("1"), 1,
         {faldun, zembal2, "Activate 1st QBRX on Faldun bus 6 2nd QBRX on n Zembal2 bus 5"}, "0.6@27/5", "0.1@26",
         balanced, inOrder, 6},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BladeKit::Blade b = q916Blade();
        b.qbrx = c.qbrx;
        Outcome const o = BladeKit::run<Hal::Q916c1Ru2SwSvc>(b);
        BLADE_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        EXPECT_EQ(std::vector<std::string>{"Set QBRX activate state to " + std::to_string(c.state)},
                  o.lines(Hal::LOG_LVL_INFO));
        EXPECT_EQ(c.notices, o.lines(Hal::LOG_LVL_NOTICE));
        EXPECT_EQ(c.port1, HalTest::edgeTarget(*o.model, "4.1"));
        EXPECT_EQ(c.port2, HalTest::edgeTarget(*o.model, "4.2"));
        EXPECT_EQ(c.places26, HalTest::bridgePlaces(*o.model, Hal::SW_QBRX));
        EXPECT_EQ(c.places27, HalTest::bridgePlaces(*o.model, Hal::SW_QBRX_B));
        EXPECT_EQ(c.lbb0Bus, o.model->pci().at("qbrx_lbb0").bus);
    }
}

// The mezzanine's wiring and the trunk, whatever the bridges: only the
// second uplink's front-panel end is shadowed, the base's fabric and front
// panel are not built, and the trunk names "0.5" also with no bridge.
TEST(Q916Model, UplinksTrunkAndTwoBridgesOrNone) {
    struct Case {
        char const* name;
        std::vector<uint8_t> buses;
        char const* inoperable;  // the level-0 line, or null
    } const cases[] = {
        {"two", {5, 6}, nullptr},
        {"one", {5}, "Dataplane INOPERABLE - only 1 QBRXs found on this platform (Q916)."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BladeKit::Blade b = BladeKit::blade(1, 4);
        for (uint8_t bus : c.buses) {
            BladeKit::addBridge(b, bus, 8);
        }
        Outcome const o = BladeKit::run<Hal::Q916c1Ru2SwSvc>(b);
        BLADE_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        Hal::SwSvc const& m = *o.model;
        EXPECT_EQ("9.1@34", HalTest::edgeTarget(m, "10.1"));
        EXPECT_EQ("9.2@34", HalTest::edgeTarget(m, "10.2"));
        EXPECT_EQ("10.1@35", HalTest::edgeTarget(m, "9.1"));
        EXPECT_EQ("10.2@35/1", HalTest::edgeTarget(m, "9.2"));
        EXPECT_EQ(0u, m.swmap().count(Hal::SW_56503));
        EXPECT_EQ(0u, m.swmap().count(Hal::SW_5675_3));
        ASSERT_EQ(1u, m.vtrunkmap().size());
        Hal::VTrunk const& t = m.vtrunkmap().at("default");
        EXPECT_EQ("1 default 65535 0 0 0", std::to_string(t.id) + " " + t.name + " " + std::to_string(t.vlan) + " " +
                                               std::to_string(t.mode) + " " + std::to_string(t.param2) + " " +
                                               std::to_string(t.param3));
        ASSERT_EQ(1u, t.members.size());
        EXPECT_EQ("0.5 1 1", t.members[0].name + " " + std::to_string(t.members[0].master) + " " +
                                 std::to_string(t.members[0].flag));
        if (c.inoperable == nullptr) {
            EXPECT_EQ(std::vector<std::string>{}, o.lines(Hal::LOG_LVL_EMERG));
            EXPECT_EQ(1u, m.swmap().count(Hal::SW_QBRX_B));
            continue;
        }
        EXPECT_EQ(std::vector<std::string>{c.inoperable}, o.lines(Hal::LOG_LVL_EMERG));
        EXPECT_EQ(0u, m.swmap().count(Hal::SW_QBRX));
        EXPECT_EQ(0u, m.swmap().count(Hal::SW_QBRX_B));
        EXPECT_EQ(22u, m.swedges().size());
    }
}

// A size the CPLD would not give leaves no model.
TEST(Q916Model, SilentCpld) {
    BladeKit::Blade b = q916Blade();
    b.silentPic = true;
    Outcome const o = BladeKit::run<Hal::Q916c1Ru2SwSvc>(b);
    BLADE_RAN(o);
    EXPECT_FALSE(o.built);
    EXPECT_EQ("Bad chassis totalslots detect", o.error);
}

}  // namespace
