/*
 * Tests the R-series switch models by building each board's model and reading its switch map, its
 * edge map and its PCI records through `swmap()`, `swedges()` and `pci()`. Some tests compare
 * fields against literal tables. Others compare a derived board with its base through
 * `changedKeys`, so a row lists exactly what the derived board adds or rewrites. The R651 and R916
 * tests build their models on simulated boxes described by the `HalTest` helpers. In the R651
 * test, the notices that the build logs are captured by a `LogLines` object that must exist before
 * the model is built.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LogLines.h"
#include "ModelDiff.h"
#include "ModelPci.h"
#include "PendraxPartSwSvc.h"
#include "Printed.h"
#include "RSeriesBoxes.h"
#include "SwModelDump.h"
#include "svc/sw/ormkil/BaseJormSwSvc.h"
#include "svc/sw/ormkil/BaseKespSwSvc.h"
#include "svc/sw/rseries/R363SwSvc.h"
#include "svc/sw/rseries/R42SwSvc.h"
#include "svc/sw/rseries/R612SwSvc.h"
#include "svc/sw/rseries/R728SwSvc.h"
#include "svc/sw/rseries/R78SwSvc.h"
#include "svc/sw/rseries/R97SwSvc.h"

namespace {

// The four boards whose microkernel has one interface on a host NIC build
// the same PMX switch, whatever their base.
TEST(RSeriesModels, PmxSwitchIsOneInterfaceAlike) {
    // Each model is built once and then read only; the loop checks that all four hold the same
    // single PMX interface.
    std::unique_ptr<Hal::SwSvc> const models[] = {
        HalTest::build<Hal::R612SwSvc>(), HalTest::build<Hal::R78SwSvc>(), HalTest::build<Hal::R42SwSvc>(),
        HalTest::build<Hal::R97SwSvc>()};
    for (auto const& m : models) {
        // `at()` throws if a model has no PMX switch, which fails the test instead of reading a
        // missing entry.
        auto const& pmx = m->swmap().at(Hal::SW_PMX).intfcs;
        // `ASSERT` ends the whole test on a wrong count, so the `at("0.1")` below never runs on a
        // map without that key.
        ASSERT_EQ(1u, pmx.size());
        Hal::Intfc const& i = pmx.at("0.1");
        EXPECT_EQ("0.1", i.peer);
        EXPECT_EQ("nic0.1", i.device);
        EXPECT_EQ(1, i.primary);
        EXPECT_EQ(1, i.zivo);
        EXPECT_EQ(1, i.zivoAccel);
        EXPECT_EQ(2u, i.owner);
        EXPECT_EQ(3u, i.role);
        // Compares every field against the first model's interface, so a difference in a field not
        // checked above still fails; for `models[0]` this compares the interface with itself.
        EXPECT_EQ(HalTest::intfcFields(models[0]->swmap().at(Hal::SW_PMX).intfcs.at("0.1")),
                  HalTest::intfcFields(i));
    }
}

// One expected placement of a named interface on a chip; `make` builds a fresh model of the board
// named in `board`.
struct RSeriesPort {
    char const* board;
    std::unique_ptr<Hal::SwSvc> (*make)();
    Hal::SwitchName sw;
    char const* name;
    uint16_t chipPort;
    uint32_t portIndex;
    uint8_t primary;
};

// Ports whose place on the chip is easy to get wrong: jumps, swapped pairs,
// ports a base model stored before.
TEST(RSeriesModels, PortsSitWhereTheBoardWiresThem) {
    // The R78 rows show a swapped pair: "1.2" sits on chip port 0 and "1.1" on port 1. "3.1" and
    // "3.2" both use chip port 12, but on different chips. Only the "4.1" rows expect `primary` 1.
    RSeriesPort const cases[] = {
        {"R612", HalTest::build<Hal::R612SwSvc>, Hal::SW_5695, "1.2", 1, 1, 0},
        {"R612", HalTest::build<Hal::R612SwSvc>, Hal::SW_5695, "1.3", 2, 8, 0},
        {"R612", HalTest::build<Hal::R612SwSvc>, Hal::SW_5695, "1.10", 9, 15, 0},
        {"R612", HalTest::build<Hal::R612SwSvc>, Hal::SW_5695, "4.1", 10, 0, 1},
        {"R78", HalTest::build<Hal::R78SwSvc>, Hal::SW_5692_1, "1.1", 1, 0, 0},
        {"R78", HalTest::build<Hal::R78SwSvc>, Hal::SW_5692_1, "1.2", 0, 0, 0},
        {"R78", HalTest::build<Hal::R78SwSvc>, Hal::SW_5692_1, "1.8", 6, 0, 0},
        {"R78", HalTest::build<Hal::R78SwSvc>, Hal::SW_5692_1, "3.1", 12, 0, 0},
        {"R78", HalTest::build<Hal::R78SwSvc>, Hal::SW_5692_2, "3.2", 12, 0, 0},
        {"R78", HalTest::build<Hal::R78SwSvc>, Hal::SW_5692_2, "4.1", 10, 0, 1},
        {"R97", HalTest::build<Hal::R97SwSvc>, Hal::SW_5693_1, "1.1", 1, 0, 0},
        {"R97", HalTest::build<Hal::R97SwSvc>, Hal::SW_5693_1, "1.2", 0, 0, 0},
        {"R97", HalTest::build<Hal::R97SwSvc>, Hal::SW_5693_1, "4.1", 10, 0, 1},
        {"R363", HalTest::build<Hal::R363SwSvc>, Hal::SW_5695, "2.1", 4, 1, 0},
        {"R363", HalTest::build<Hal::R363SwSvc>, Hal::SW_5695, "2.2", 5, 2, 0},
        {"R363", HalTest::build<Hal::R363SwSvc>, Hal::SW_5695, "4.1", 6, 0, 1},
        {"R363", HalTest::build<Hal::R363SwSvc>, Hal::SW_5695, "4.2", 7, 0, 0},
        {"R728", HalTest::build<Hal::R728SwSvc>, Hal::SW_5695, "1.5", 8, 0, 0},
        {"R728", HalTest::build<Hal::R728SwSvc>, Hal::SW_5695, "1.8", 11, 0, 0},
        {"R728", HalTest::build<Hal::R728SwSvc>, Hal::SW_5695, "2.1", 4, 1, 0},
        {"R728", HalTest::build<Hal::R728SwSvc>, Hal::SW_5695, "2.2", 5, 2, 0},
        {"R728", HalTest::build<Hal::R728SwSvc>, Hal::SW_5695, "4.1", 6, 0, 1},
        {"R728", HalTest::build<Hal::R728SwSvc>, Hal::SW_5695, "4.2", 7, 0, 0},
    };
    for (RSeriesPort const& c : cases) {
        // A fresh model per row means no row sees state left by another.
        std::unique_ptr<Hal::SwSvc> const model = c.make();
        Hal::Intfc const& i = model->swmap().at(c.sw).intfcs.at(c.name);
        // The board and port name identify the failing row, since the loop alone does not.
        EXPECT_EQ(c.chipPort, i.chipPort) << c.board << " " << c.name;
        EXPECT_EQ(c.portIndex, i.portIndex) << c.board << " " << c.name;
        EXPECT_EQ(c.primary, i.primary) << c.board << " " << c.name;
    }
}

// Module ids: only the R78's second chip counts as module 1.
TEST(RSeriesModels, OnlyTheR78SecondChipHasModuleOne) {
    // Built directly rather than through `HalTest::build`; the checks only read the const model.
    Hal::R78SwSvc const r78;
    for (auto const& s : r78.swmap()) {
        // Expects 1 for `SW_5692_2` and 0 for every other switch the R78 stores.
        EXPECT_EQ(s.first == Hal::SW_5692_2 ? 1 : 0, s.second.modid) << s.first;
    }
    Hal::R612SwSvc const r612;
    for (auto const& s : r612.swmap()) {
        EXPECT_EQ(0, s.second.modid) << s.first;
    }
}

// The uplinks name switch 3 and the PMX edges switch 25, which the models
// do not store.
TEST(RSeriesModels, R612AndR78EdgesLeadOutOfTheModel) {
    std::unique_ptr<Hal::SwSvc> const models[] = {HalTest::build<Hal::R612SwSvc>(),
                                                  HalTest::build<Hal::R78SwSvc>()};
    for (auto const& m : models) {
        Hal::SwEdge const& up = m->swedges().at("4.1");
        Hal::SwEdge const& pmx = m->swedges().at("0.1");
        EXPECT_EQ(Hal::SW_3, up.remoteSw);
        EXPECT_EQ(Hal::SwSvc::EDGE_LINK, up.type);
        EXPECT_EQ(Hal::SW_ZIVO, pmx.remoteSw);
        EXPECT_EQ(Hal::SwSvc::EDGE_PLAIN, pmx.type);
        // A sum of zero means neither `SW_3` nor `SW_ZIVO` is a key of the switch map, although
        // the edges above name them as remote switches.
        EXPECT_EQ(0u, m->swmap().count(Hal::SW_3) + m->swmap().count(Hal::SW_ZIVO));
    }
}

// `changed` is the set of keys that `changedKeys` reports as differing between the model of
// `first` and that of `second`, in forms such as `switch 2`, `intfc 2 "0.1"`, `edge "4.1"` and
// `nic "nic0.0"`.
struct RSeriesPair {
    char const* what;
    std::unique_ptr<Hal::SwSvc> (*first)();
    std::unique_ptr<Hal::SwSvc> (*second)();
    std::set<std::string> changed;
};

// What each derived board changes in the model its base builds, and how
// the two Pendrax boards differ.
TEST(RSeriesModels, BoardsChangeOnlyWhatTheirOwnStepsStore) {
    // The R728 row takes R363, not a base class, as its first model, so only the four extra front
    // ports differ.
    RSeriesPair const cases[] = {
        {"R42 rewrites the base's PMX interface, adds the uplink edge and its host NICs",
         HalTest::build<Hal::BaseJormSwSvc>,
         HalTest::build<Hal::R42SwSvc>,
         {"intfc 2 \"0.1\"", "edge \"4.1\"", "nic \"nic0.0\"", "nic \"nic0.1\""}},
        {"R97 adds the PMX switch, the chip's host port, the uplink edge and its host NICs",
         HalTest::build<Hal::BaseKespSwSvc>,
         HalTest::build<Hal::R97SwSvc>,
         {"switch 2", "intfc 2 \"0.1\"", "intfc 16 \"4.1\"", "edge \"4.1\"", "nic \"nic0.0\"",
          "nic \"nic0.1\""}},
        {"R363 adds only its chip to the Pendrax part",
         HalTest::build<HalTest::PendraxPartSwSvc>,
         HalTest::build<Hal::R363SwSvc>,
         {"switch 30", "intfc 30 \"1.1\"", "intfc 30 \"1.2\"", "intfc 30 \"1.3\"", "intfc 30 \"1.4\"",
          "intfc 30 \"2.1\"", "intfc 30 \"2.2\"", "intfc 30 \"4.1\"", "intfc 30 \"4.2\""}},
        {"R728 has four front ports more than R363",
         HalTest::build<Hal::R363SwSvc>,
         HalTest::build<Hal::R728SwSvc>,
         {"intfc 30 \"1.5\"", "intfc 30 \"1.6\"", "intfc 30 \"1.7\"", "intfc 30 \"1.8\""}},
    };
    for (RSeriesPair const& c : cases) {
        // Set equality fails on a key that is missing as well as on an extra one.
        EXPECT_EQ(c.changed, HalTest::changedKeys(*c.first(), *c.second())) << c.what;
    }
}

TEST(RSeriesModels, R42RecordsItRewritesOrAdds) {
    Hal::R42SwSvc const m;
    Hal::Intfc const& pmx = m.swmap().at(Hal::SW_PMX).intfcs.at("0.1");
    EXPECT_EQ("0.1", pmx.peer);
    EXPECT_EQ(1, pmx.zivo);
    EXPECT_EQ(3u, pmx.role);

    Hal::SwEdge const& up = m.swedges().at("4.1");
    // `edgeFields` renders every field of the edge in one string, so any changed field shows in
    // the failure text.
    EXPECT_EQ(HalTest::edgeFields(up),
              "type=1 localIf=\"4.1\" localSw=16 localSlot=0 remoteIf=\"0.1\" remoteSw=2 "
              "remoteSlot=0 shadow=0");
    EXPECT_EQ(Hal::SW_ZIVO, m.swedges().at("0.1").remoteSw);

    // Expected records for the uplink's two host NICs; the checks below expect the same vendor,
    // function 0 and revision 0 for both.
    struct {
        char const* name;
        uint32_t bus, slot;
        uint16_t devid;
        uint16_t owner;
    } const nics[] = {{"nic0.0", 3, 2, 0x1076, 1}, {"nic0.1", 1, 1, 0x1075, 2}};
    for (auto const& n : nics) {
        Hal::PciDevInfo const& p = m.pci().at(n.name);
        EXPECT_EQ(n.bus, p.bus) << n.name;
        EXPECT_EQ(n.slot, p.slot) << n.name;
        EXPECT_EQ(0u, p.func) << n.name;
        EXPECT_EQ(0x8086, p.vendor) << n.name;
        EXPECT_EQ(n.devid, p.devid) << n.name;
        EXPECT_EQ(0, p.rev) << n.name;
        EXPECT_EQ(n.owner, p.owner) << n.name;
    }
}

// R651 ----------------------------------------------------------------------

struct R651Case {
    char const* what;
    HalTest::R651Box box;
    std::optional<HalTest::PciFn> bridge;  // the function the bridge is taken from
    // The expected number of bridge interfaces; it is 0 whenever `bridge` is empty, and also for a
    // bridge with no usable microkernel count.
    unsigned engines;
};

// Returned as a vector because the rows are built from `r651Fpga` and `pmxCount` calls. The rows
// cover a count of 6 capped at 4 engines, and a bridge still found with a missing or negative
// count but given 0 engines. With two FPGAs the bridge is taken from `r651Fpga(4, 1)`, not from
// `r651Fpga(6)`.
std::vector<R651Case> r651Cases() {
    using HalTest::pmxCount;
    using HalTest::r651Fpga;
    // A function with device id 3 that the "device id 3 of another vendor" row expects to yield no
    // bridge.
    HalTest::PciFn const foreign = {6, 0, 0, 0x8086, 3, HalTest::kR651CoProcessor, 5};
    return {
        {"two microkernels", {{r651Fpga(6)}, pmxCount(2)}, r651Fpga(6), 2},
        {"six microkernels, four engines at most", {{r651Fpga(6)}, pmxCount(6)}, r651Fpga(6), 4},
        {"one microkernel, the FPGA at function 2", {{r651Fpga(5, 2)}, pmxCount(1)}, r651Fpga(5, 2), 1},
        {"two dies, one bridge: every record on die 0", {{r651Fpga(6)}, pmxCount(3), 8, 2}, r651Fpga(6), 3},
        {"no provisioning file", {{r651Fpga(6)}, std::nullopt}, r651Fpga(6), 0},
        {"a count below zero", {{r651Fpga(6)}, pmxCount(-1)}, r651Fpga(6), 0},
        {"two FPGAs: the first in the inventory",
         {{r651Fpga(6), r651Fpga(4, 1)}, pmxCount(2)},
         r651Fpga(4, 1),
         2},
        {"the vendor's other functions only",
         {{r651Fpga(6, 0, 1), r651Fpga(6, 1, 2), r651Fpga(6, 2, 4)}, pmxCount(2)},
         std::nullopt,
         0},
        {"device id 3 of another vendor", {{foreign}, pmxCount(2)}, std::nullopt, 0},
    };
}

// Formats a record's location as bus:slot.func, e.g. bus 6, slot 1, function 0 gives "6:1.0".
// Comparing strings shows the whole location in a failure.
std::string r651Loc(Hal::PciDevInfo const& p) {
    return std::to_string(p.bus) + ":" + std::to_string(p.slot) + "." + std::to_string(p.func);
}

// Same format from separate numbers, so expected and actual locations compare as equal strings.
std::string r651Loc(unsigned bus, unsigned slot, unsigned func) {
    return std::to_string(bus) + ":" + std::to_string(slot) + "." + std::to_string(func);
}

TEST(R651Model, BridgeEnginesFollowTheMicrokernelCount) {
    for (R651Case const& c : r651Cases()) {
        SCOPED_TRACE(c.what);
        // Constructed before the model so that the notices logged while building are captured.
        HalTest::LogLines log;
        std::unique_ptr<Hal::R651SwSvc> const m = HalTest::buildR651(c.box);
        auto const& switches = m->swmap();
        auto const& edges = m->swedges();
        auto const& nics = m->pci();
        // Every case expects an empty `qbrxmap()`, bridge or not.
        EXPECT_TRUE(m->qbrxmap().empty());
        std::set<Hal::SwitchName> names;
        for (auto const& s : switches) {
            names.insert(s.first);
        }

        // Without a bridge there must be exactly one notice, the model stores only the management
        // and chip switches, and there are four NIC records.
        if (!c.bridge) {
            EXPECT_EQ((std::vector<std::string>{"No QBRXE device found on this box."}),
                      log.with(Hal::LOG_LVL_NOTICE));
            for (HalTest::LogLines::Line const& l : log.all()) {
                if (l.level == Hal::LOG_LVL_NOTICE) {
                    EXPECT_EQ("sw/R651SwSvc", l.source);
                }
            }
            EXPECT_EQ((std::set<Hal::SwitchName>{Hal::SW_MGMT, Hal::SW_5695}), names);
            EXPECT_EQ(4u, nics.size());
        } else {
            EXPECT_TRUE(log.with(Hal::LOG_LVL_NOTICE).empty());
            Hal::Switch const& bridge = switches.at(Hal::SW_QBRX);
            // Module id 2 is expected on both the bridge switch and its `qbrx_lbb0` record.
            EXPECT_EQ(2, bridge.modid);
            EXPECT_EQ(c.engines, bridge.intfcs.size());
            EXPECT_EQ((std::set<Hal::SwitchName>{Hal::SW_MGMT, Hal::SW_QBRX, Hal::SW_5695}), names);

            Hal::PciDevInfo const& lbb = nics.at("qbrx_lbb0");
            // The `lbb` record sits at slot 1 of the bridge function's bus, with that function's
            // number.
            EXPECT_EQ(r651Loc(c.bridge->bus, 1, c.bridge->func), r651Loc(lbb));
            EXPECT_EQ(1, lbb.devid);
            EXPECT_EQ(2, lbb.modid);
            EXPECT_EQ(c.bridge->rev, lbb.rev);
            // Five fixed records plus one per engine, e.g. 2 engines give 7.
            EXPECT_EQ(5u + c.engines, nics.size());

            // Engine k is interface "0.k" on chip port k-1 with its NIC at slot k+1, since slot 1
            // holds the `lbb`. Peers form a chain ending on itself: with 3 engines, 0.1→0.2,
            // 0.2→0.3, 0.3→0.3.
            for (unsigned k = 1; k <= c.engines; ++k) {
                std::string const name = "0." + std::to_string(k);
                SCOPED_TRACE(name);
                Hal::Intfc const& i = bridge.intfcs.at(name);
                EXPECT_EQ(k - 1, i.chipPort);
                EXPECT_EQ(1800u, i.mtu);
                EXPECT_EQ(k < c.engines ? "0." + std::to_string(k + 1) : name, i.peer);
                Hal::PciDevInfo const& n = nics.at("nic" + name);
                EXPECT_EQ(r651Loc(c.bridge->bus, k + 1, c.bridge->func), r651Loc(n));
                EXPECT_EQ(HalTest::kR651BridgeVendor, n.vendor);
                EXPECT_EQ(2, n.devid);
                EXPECT_EQ(k - 1, n.devindex);
                EXPECT_EQ(k - 1, n.modid);
                EXPECT_EQ(1u, n.flags);
                // Die 0 is expected even in the two-die row.
                EXPECT_EQ(0u, n.die);
                EXPECT_EQ(Hal::SW_5695, edges.at(name).remoteSw);
                EXPECT_EQ(Hal::SwSvc::EDGE_QBRX, edges.at(name).type);
            }
        }

        // The chip's uplink: to the first engine once there is one, else the
        // plain edges the model starts with.
        Hal::SwEdge const& up = edges.at("4.1");
        // "0.1" exists in both branches: as the first engine's edge, or as the plain edge the
        // model starts with.
        Hal::SwEdge const& first = edges.at("0.1");
        if (c.engines > 0) {
            EXPECT_EQ(Hal::SW_QBRX, up.remoteSw);
            EXPECT_EQ(Hal::SwSvc::EDGE_QBRX, up.type);
            EXPECT_EQ(Hal::SW_QBRX, first.localSw);
            // The uplink plus one edge per engine, e.g. 4 engines give 5 edges.
            EXPECT_EQ(1u + c.engines, edges.size());
        } else {
            // Also reached with a bridge but 0 engines, so a found bridge without engines leaves
            // the uplink as built.
            EXPECT_EQ(HalTest::edgeFields(up),
                      "type=1 localIf=\"4.1\" localSw=30 localSlot=0 remoteIf=\"0.1\" "
                      "remoteSw=2 remoteSlot=0 shadow=0");
            EXPECT_EQ(HalTest::edgeFields(first),
                      "type=0 localIf=\"0.1\" localSw=2 localSlot=0 remoteIf=\"4.1\" "
                      "remoteSw=25 remoteSlot=0 shadow=0");
            EXPECT_EQ(2u, edges.size());
        }
    }
}

// R916 ----------------------------------------------------------------------

struct R916Case {
    char const* what;
    uint32_t bus11, bus12, bus13;  // where "nic1.1", "nic1.2" and "nic1.3" end up
    // Functions added to the simulated box; an empty list gives the same box as `home`.
    std::vector<HalTest::PciFn> pci;
};

TEST(R916Model, TrafficNicsMoveToBusOneByLocationOnly) {
    // The class code used by the rows. The "another class" row shows that a different class at
    // 1:1.0 moves nothing.
    uint16_t const eth = 0x0200;
    // Only function 0 at slots 0 to 2 of bus 1 with the Ethernet class moves the matching NIC.
    // Vendor and device ids differ between rows and are not expected to matter, and functions at
    // 1:1.1, 1:3.0 or on bus 2 leave all three on bus 3.
    R916Case const cases[] = {
        {"nothing on bus 1", 3, 3, 3, {}},
        {"Ethernet at 1:0.0 and 1:2.0",
         1,
         3,
         1,
         {{1, 0, 0, 0x8086, 0x10c9, eth, 2}, {1, 2, 0, 0x14e4, 0x1648, eth, 9}}},
        {"all three", 1, 1, 1, {{1, 0, 0, 1, 1, eth, 0}, {1, 1, 0, 1, 1, eth, 0}, {1, 2, 0, 1, 1, eth, 0}}},
        {"Ethernet at 1:1.1", 3, 3, 3, {{1, 1, 1, 0x8086, 0x5045, eth, 1}}},
        {"Ethernet at 1:3.0", 3, 3, 3, {{1, 3, 0, 0x8086, 0x5045, eth, 1}}},
        {"another class at 1:1.0", 3, 3, 3, {{1, 1, 0, 0x8086, 0x5045, 0x0680, 1}}},
        {"Ethernet on bus 2",
         3,
         3,
         3,
         {{2, 1, 0, 0x8086, 0x5045, eth, 1}, {2, 0, 0, 0x8086, 0x5041, eth, 1}}},
    };
    // Built on an empty box; its records are the reference every row differs from only by bus.
    std::unique_ptr<Hal::R916SwSvc> const home = HalTest::buildR916({});
    for (R916Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Hal::R916SwSvc> const m = HalTest::buildR916(c.pci);
        // `ASSERT` stops the row before `at()` could throw on a missing record.
        ASSERT_EQ(5u, m->pci().size());
        struct {
            char const* name;
            uint32_t bus;
        } const want[] = {
            {"nic1.1", c.bus11}, {"nic1.2", c.bus12}, {"nic1.3", c.bus13}, {"bypass", 3}, {"nicmgmt", 2}};
        for (auto const& w : want) {
            // Only the bus may differ from the record at home.
            Hal::PciDevInfo expected = home->pci().at(w.name);
            expected.bus = w.bus;
            // `printed` renders the whole record, so a change in any field other than the bus
            // fails.
            EXPECT_EQ(HalTest::printed(expected), HalTest::printed(m->pci().at(w.name))) << w.name;
        }
    }
}

}  // namespace
