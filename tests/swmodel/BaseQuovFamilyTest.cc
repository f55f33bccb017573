#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svc/sw/appliance/K72SwSvc.h"

namespace {

// Names order byte-wise, so "1.10" comes before "1.2"; K72's own ports swap
// their chip ports in pairs like the base's.
TEST(BaseQuovFamily, K72FrontPanelOrderAndChipPorts) {
    Hal::K72SwSvc const model;
    auto const& sw = model.swmap().at(Hal::SW_5600).intfcs;

    std::vector<std::string> names;
    for (auto const& i : sw) {
        names.push_back(i.first);
    }
    std::vector<std::string> const order = {
        "1.1",  "1.10", "1.11", "1.12", "1.13", "1.14", "1.15", "1.16", "1.17", "1.18", "1.19", "1.2", "1.20",
        "1.21", "1.22", "1.23", "1.24", "1.25", "1.26", "1.3",  "1.4",  "1.5",  "1.6",  "1.7",  "1.8", "1.9",
    };
    EXPECT_EQ(order, names);

    struct {
        char const* name;
        unsigned chipPort;
    } const ports[] = {
        {"1.17", 1}, {"1.18", 0}, {"1.19", 3}, {"1.20", 2},
        {"1.21", 5}, {"1.22", 4}, {"1.23", 7}, {"1.24", 6},
    };
    for (auto const& p : ports) {
        Hal::Intfc const& i = sw.at(p.name);
        EXPECT_EQ(p.chipPort, i.chipPort) << p.name;
        EXPECT_EQ("1.25", i.peer) << p.name;
    }
}

// K72's steps extend the base's switches; with the switch gone, the step
// stores an empty one under the right code and fills only its own ports.
TEST(BaseQuovFamily, K72StepOnAbsentSwitchStoresItEmptyFirst) {
    struct Rebuilt : Hal::K72SwSvc {
        Rebuilt() {
            switches.erase(Hal::SW_5680);
            mod5680();
        }
    };
    Rebuilt const model;
    Hal::Switch const& sw = model.swmap().at(Hal::SW_5680);
    EXPECT_EQ(Hal::SW_5680, sw.name);
    EXPECT_EQ(0u, sw.fabric);
    ASSERT_EQ(2u, sw.intfcs.size());
    EXPECT_EQ(2, sw.intfcs.at("2.3").chipPort);
    EXPECT_EQ(3, sw.intfcs.at("2.4").chipPort);
}

}  // namespace
