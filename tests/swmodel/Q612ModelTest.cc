/*
 * Tests the Q612ch4Za1 switch model on simulated chassis blades. Each test builds a blade with
 * BladeKit (slot, chassis size, bridges on PCI buses and optional "/QBRX" text), runs the service
 * on it, then checks the log lines at each level and the model's edges, switch map and PCI
 * entries, or compares its dump with a golden file. Table-driven cases run in a loop, with
 * SCOPED_TRACE naming each case. BLADE_RAN and the built check must pass before o.model is
 * dereferenced.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BridgeView.h"
#include "ChassisBladeKit.h"
#include "GoldenFile.h"
#include "SwModelDump.h"
#include "core/LogLevel.h"
#include "svc/sw/blade/Q612ch4Za1SwSvc.h"

namespace {

using BladeKit::Outcome;

// Slot 2 of 8, two dies, the Zembal bridge on bus 3 and the Wembril bridge
// on bus 9, four engines each: the golden file's blade.
BladeKit::Blade q612Blade() {
    BladeKit::Blade b = BladeKit::blade(2, 8);
    b.dies = 2;
    BladeKit::addBridge(b, 3, 4);
    BladeKit::addBridge(b, 9, 4);
    return b;
}

// Takes the blade by value, so the caller's blade keeps a talking CPLD; the ChassisSizeAndSlot
// test expects a silent one to leave no model.
BladeKit::Blade q612SilentPic(BladeKit::Blade b) {
    b.silentPic = true;
    return b;
}

// "/QBRX" chooses the fabric port of each bridge, or one bridge alone; a
// bridge keeps its index (bus 3 is bridge 0, switch 26) whatever its port.
// Anything but 0 to 3 is state 0, whose model is the golden file's.
TEST(Q612Model, ActivationFileChoosesBridgesAndPorts) {
    // In states 2 and 3 a single bridge publishes with XNLs:8 instead of the 4 each bridge shows
    // here.
    char const* const zembal = "Publishing QBRX interfaces on bus 3 XNLs:4 (extra:0)";
    char const* const wembril = "Publishing QBRX interfaces on bus 9 XNLs:4 (extra:0)";
    struct Case {
        char const* name;
        std::optional<std::string> qbrx;
        unsigned state;
        std::vector<std::string> notices;
        // Null marks the cases whose model must match the golden file; their notices and edges are
        // not checked one by one.
        char const* port1;  // where "4.1" and "4.2" lead
        char const* port2;
    } const cases[] = {
        {"absent", std::nullopt, 0,
         {zembal, wembril, "Activate 1st QBRX on Zembal bus 3 2nd QBRX on Wembril bus 9"}, "0.1@26", "0.5@27/4"},
        {"1", std::string("1\n"), 1,
         {wembril, zembal, "Activate 1st QBRX on Wembril bus 9 2nd QBRX on Zembal bus 3"}, "0.1@27", "0.5@26/4"},
        {"2", std::string("2"), 2,
         {"Publishing QBRX interfaces on bus 3 XNLs:8 (extra:0)", "Activate 1 QBRX on Zembal bus 3"}, "0.1@26",
         "none"},
        {"3", std::string("3"), 3,
         {"Publishing QBRX interfaces on bus 9 XNLs:8 (extra:0)", "Activate 1 QBRX on Wembril bus9"}, "none",
         "0.1@27"},
        {"4", std::string("4"), 0, {}, nullptr, nullptr},
        {"abc", std::string("abc"), 0, {}, nullptr, nullptr},
        {"empty", std::string(""), 0, {}, nullptr, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh blade for each case, so one case's "/QBRX" text never reaches the next.
        BladeKit::Blade b = q612Blade();
        b.qbrx = c.qbrx;
        Outcome const o = BladeKit::run<Hal::Q612ch4Za1SwSvc>(b);
        BLADE_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        // Exactly one info line names the chosen state, also for text that falls back to 0.
        EXPECT_EQ(std::vector<std::string>{"Set QBRX activate state to " + std::to_string(c.state)},
                  o.lines(Hal::LOG_LVL_INFO));
        EXPECT_EQ(std::vector<std::string>{}, o.lines(Hal::LOG_LVL_EMERG));
        // Fallback cases stop after the golden comparison.
        if (c.port1 == nullptr) {
            EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "q612ch4za1_slot2_of_8.txt"), o.dump));
            continue;
        }
        EXPECT_EQ(c.notices, o.lines(Hal::LOG_LVL_NOTICE));
        EXPECT_EQ(c.port1, HalTest::edgeTarget(*o.model, "4.1"));
        EXPECT_EQ(c.port2, HalTest::edgeTarget(*o.model, "4.2"));
        for (Hal::SwitchName sw : {Hal::SW_QBRX, Hal::SW_QBRX_B}) {
            // The suffix is the switch's offset from SW_QBRX, so each switch is looked up under
            // its own PCI name.
            std::string const lbb = "qbrx_lbb" + std::to_string(sw - Hal::SW_QBRX);
            // A switch left out of the model must also leave no PCI entry behind.
            if (o.model->swmap().count(sw) == 0) {
                EXPECT_EQ(0u, o.model->pci().count(lbb)) << lbb;
                continue;
            }
            EXPECT_EQ("0 1 2 3", HalTest::bridgePlaces(*o.model, sw)) << "switch " << sw;
            // The bus follows the bridge and not its port: in state 1 bus 3 leads to "4.2" yet
            // still sits under SW_QBRX.
            EXPECT_EQ(sw == Hal::SW_QBRX ? 3u : 9u, o.model->pci().at(lbb).bus) << lbb;
        }
    }
}

// Fewer than two bridges publish none, whatever "/QBRX" says; a third is not
// the blade's.
TEST(Q612Model, TwoBridgesOrNone) {
    struct Case {
        char const* name;
        std::vector<uint8_t> buses;
        std::optional<std::string> qbrx;
        char const* inoperable;  // the level-0 line, or null
    } const cases[] = {
        {"one", {3}, std::nullopt, "Dataplane INOPERABLE - only 1 QBRXs found on this platform (Q612)."},
        {"one, state 2", {3}, std::string("2"),
         "Dataplane INOPERABLE - only 1 QBRXs found on this platform (Q612)."},
        {"none", {}, std::string("3"), "Dataplane INOPERABLE - only 0 QBRXs found on this platform (Q612)."},
        {"three", {3, 9, 12}, std::nullopt, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // No dies are set here, unlike the golden blade.
        BladeKit::Blade b = BladeKit::blade(2, 8);
        for (uint8_t bus : c.buses) {
            BladeKit::addBridge(b, bus, 4);
        }
        b.qbrx = c.qbrx;
        Outcome const o = BladeKit::run<Hal::Q612ch4Za1SwSvc>(b);
        BLADE_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        if (c.inoperable == nullptr) {
            // With three bridges the activation line still names only buses 3 and 9.
            EXPECT_EQ("Activate 1st QBRX on Zembal bus 3 2nd QBRX on Wembril bus 9",
                      o.lines(Hal::LOG_LVL_NOTICE).back());
            EXPECT_EQ(12u, o.model->pci().size());
            continue;
        }
        EXPECT_EQ(std::vector<std::string>{c.inoperable}, o.lines(Hal::LOG_LVL_EMERG));
        EXPECT_EQ(std::vector<std::string>{}, o.lines(Hal::LOG_LVL_NOTICE));
        EXPECT_EQ(0u, o.model->swmap().count(Hal::SW_QBRX));
        EXPECT_EQ(0u, o.model->swmap().count(Hal::SW_QBRX_B));
        // Only the host NICs remain once no bridge is published.
        EXPECT_EQ(2u, o.model->pci().size());  // the host NICs
        EXPECT_EQ(20u, o.model->swedges().size());
        // Without bridges, "4.1" leads nowhere.
        EXPECT_EQ("none", HalTest::edgeTarget(*o.model, "4.1"));
        EXPECT_EQ(1u, o.model->vtrunkmap().count("default"));
    }
}

// The chassis size picks the core mesh; a size the CPLD would not give, or
// a slot outside the chassis, leaves no model.
TEST(Q612Model, ChassisSizeAndSlot) {
    struct Case {
        char const* name;
        BladeKit::Blade blade;
        char const* error;
        unsigned far51;  // the far slot of "5.1"
    } const cases[] = {
        {"slot 3 of 4", BladeKit::blade(3, 4), "", 0},
        {"slot 3 of 8", BladeKit::blade(3, 8), "", 7},
        {"a silent CPLD", q612SilentPic(BladeKit::blade(1, 4)), "Bad chassis totalslots detect", 0},
        {"slot 5 of 4", BladeKit::blade(5, 4), "Unknown slot for ChassisBase", 0},
    };
    // Taken by value because addBridge modifies c.blade; a const reference would not compile.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        BladeKit::addBridge(c.blade, 3, 4);
        BladeKit::addBridge(c.blade, 9, 4);
        Outcome const o = BladeKit::run<Hal::Q612ch4Za1SwSvc>(c.blade);
        BLADE_RAN(o);
        EXPECT_EQ(c.error, o.error);
        // A model is built exactly when the error text is empty.
        EXPECT_EQ(*c.error == '\0', o.built);
        if (o.built) {
            // For slot 3, "5.1" and "6.1" both lead to slot 0 in a chassis of 4 and to slot 7 in a
            // chassis of 8.
            EXPECT_EQ(c.far51, o.model->swedges().at("5.1").remoteSlot);
            EXPECT_EQ(c.far51, o.model->swedges().at("6.1").remoteSlot);
            EXPECT_EQ(30u, o.model->swedges().size());
        }
    }
}

}  // namespace
