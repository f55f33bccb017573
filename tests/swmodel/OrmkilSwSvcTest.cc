/*
 * Each test builds a switch model, renders it to text with dumpSwSvc and compares that text either
 * with an earlier dump of the same model or with a golden file found beside this source through
 * goldenPath. The first two use MgmtOnlySwSvc, once with and once without a callback that stores
 * its own switches and NICs. The last fills a hand-made SwSvc from constexpr row tables through
 * putSwitch, putEdges and putNics.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "GoldenFile.h"
#include "MgmtOnlySwSvc.h"
#include "SwModelDump.h"
#include "svc/sw/SwModelRows.h"

namespace {

using HalTest::dumpSwSvc;
using HalTest::goldenPath;
using HalTest::matchesGolden;
using HalTest::MgmtOnlySwSvc;

// The dump is taken before and after a second management step, so any record that step adds, drops
// or alters makes the two strings differ.
TEST(OrmkilSwSvc, AddMgmtTwiceChangesNothing) {
    MgmtOnlySwSvc model;
    std::string const once = dumpSwSvc(model);
    model.addMgmtAgain();
    EXPECT_EQ(once, dumpSwSvc(model));
}

// A model that builds the management switch last keeps its own keys; the
// switch and NICs of the base replace whatever it stored under theirs.
TEST(OrmkilSwSvc, AddMgmtLastReplacesOnlyItsOwnKeys) {
    // Both rows are stored under management-switch keys and carry "stale", so the golden file
    // shows whether the base's records replaced them.
    static constexpr Hal::IfRow kStale[] = {
        {"9.9", "9.9", "stale", 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {"mgmt", "9.9", "stale", 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    };
    static constexpr Hal::IfRow kOwn[] = {
        {"6.1", "6.4", "5671", 6, 1, 0, 0, 1, 4, 3, 1, 0, 0, 0, 0, 0},
    };
    static constexpr Hal::NicRow kNics[] = {
        {"nicmgmt", 3, 4, 1, 0x0200, 0x8086, 0x1229, 2, 7, 2},
        {"nic0.1", 9, 2, 0, 0x0200, 0x14e4, 0x1648, 0, 4, 2},
    };
    // The callback fills the model's switch and NIC maps; kOwn sits under SW_5671 and should
    // survive, while the stale SW_MGMT rows and the "nicmgmt" NIC share keys with the base.
    MgmtOnlySwSvc model([](std::map<Hal::SwitchName, Hal::Switch>& switches,
                           std::map<std::string, Hal::PciDevInfo>& nics) {
        Hal::putSwitch(switches, {Hal::SW_MGMT, 1, 5, kStale});
        Hal::putSwitch(switches, {Hal::SW_5671, 0, 2, kOwn});
        Hal::putNics(nics, kNics);
    });
    EXPECT_TRUE(matchesGolden(goldenPath(__FILE__, "ormkil_mgmt_last.txt"), dumpSwSvc(model)));
}

TEST(SwModelRows, RowsBecomeRecordsInMapOrder) {
    // The keys "2.2", "2.10" and "2.1" sort as "2.1" < "2.10" < "2.2" in the map, so the dump's
    // order differs from the table's order; rows with fewer initialisers leave their remaining
    // fields value-initialised.
    static constexpr Hal::IfRow kIntfcs[] = {
        // Every field distinct, so that a column taken for its neighbour shows.
        {"2.2", "3.3", "5692_1", 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 9198, 14, 15, 16},
        {"2.10", "3.3", "5692_1", 0, 0, 0, 6, 7, 3, 3, 1, 0, 0, 1, 1, 1},
        {"2.1", "3.3", "5692_1", 1, 0, 0, 5, 7, 3, 3, 1, 0, 0, 1, 1, 1},
    };
    static constexpr Hal::EdgeRow kEdges[] = {
        {"6.4", Hal::SW_5671, "3.4", Hal::SW_3, Hal::SwSvc::EDGE_LINK, 1, 2, 3},
        {"4.2", Hal::SW_5692_2, "0.2", Hal::SW_PMX},
    };
    static constexpr Hal::NicRow kNics[] = {
        {"5692_1", 0, 17, 1, 0x0200, 0x14e4, 0x5692, 2, 9, 3, 0x20, 4},
    };
    // The overrides hand out the public maps, so the test fills the records directly without any
    // building steps.
    struct RowModel : Hal::SwSvc {
        const std::map<Hal::SwitchName, Hal::Switch>& swmap() const override { return switches; }
        const std::map<std::string, Hal::SwEdge>& swedges() const override { return edges; }
        const std::map<std::string, Hal::PciDevInfo>& pci() const override { return nics; }
        std::map<Hal::SwitchName, Hal::Switch> switches;
        std::map<std::string, Hal::SwEdge> edges;
        std::map<std::string, Hal::PciDevInfo> nics;
    } model;
    Hal::putSwitch(model.switches, {Hal::SW_5692_1, 1, 3, kIntfcs});
    // An empty row list covers a switch that has no interfaces.
    Hal::putSwitch(model.switches, {Hal::SW_PMX, 0, 0, {}});
    Hal::putEdges(model.edges, kEdges);
    Hal::putNics(model.nics, kNics);
    EXPECT_TRUE(matchesGolden(goldenPath(__FILE__, "rows.txt"), dumpSwSvc(model)));
}

}  // namespace
