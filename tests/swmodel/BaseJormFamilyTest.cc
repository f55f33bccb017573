#include <gtest/gtest.h>

#include <map>

#include "svc/sw/ormkil/BaseJormSwSvc.h"
#include "svc/sw/ormkil/K55SwSvc.h"
#include "svc/sw/SwModelRows.h"

namespace {

// K55 stores the PMX switch again: the base's "0.1" leading to "4.1" is
// gone, while the base's edge "0.1" stays beside K55's own.
TEST(BaseJormFamily, K55ReplacesThePmxSwitchButKeepsTheBaseEdge) {
    Hal::BaseJormSwSvc const base;
    EXPECT_EQ("4.1", base.swmap().at(Hal::SW_PMX).intfcs.at("0.1").peer);

    Hal::K55SwSvc const model;
    auto const& pmx = model.swmap().at(Hal::SW_PMX).intfcs;
    ASSERT_EQ(2u, pmx.size());
    EXPECT_EQ("0.1", pmx.at("0.1").peer);
    EXPECT_EQ("0.2", pmx.at("0.2").peer);
    EXPECT_EQ(1, pmx.at("0.1").zivo);

    Hal::SwEdge const& kept = model.swedges().at("0.1");
    EXPECT_EQ(Hal::SW_PMX, kept.localSw);
    EXPECT_EQ("4.1", kept.remoteIf);
    EXPECT_EQ(Hal::SW_ZIVO, kept.remoteSw);
    EXPECT_EQ(Hal::SwSvc::EDGE_PLAIN, kept.type);
}

// A step that extends a switch the model has not stored gets an empty one
// under the right name first.
TEST(SwModelRows, ExtendingAnAbsentSwitchStoresItUnderItsName) {
    static constexpr Hal::IfRow kRows[] = {
        {"4.2", "0.2", "5693_1", 11, 1, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0},
    };
    std::map<Hal::SwitchName, Hal::Switch> switches;
    Hal::putIntfcs(switches, Hal::SW_5693_1, kRows);
    ASSERT_EQ(1u, switches.size());
    Hal::Switch const& sw = switches.at(Hal::SW_5693_1);
    EXPECT_EQ(Hal::SW_5693_1, sw.name);
    ASSERT_EQ(1u, sw.intfcs.size());
    EXPECT_EQ(11, sw.intfcs.at("4.2").chipPort);
}

}  // namespace
