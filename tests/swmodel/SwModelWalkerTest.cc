#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GoldenFile.h"
#include "MgmtOnlySwSvc.h"
#include "SwModelDump.h"
#include "svc/sw/SwSvc.h"

namespace {

// One row per switch-model class: how to build it, the counts its model
// description gives, and its golden dump, written by hand from the model's
// tables (never copied from the output).
struct ModelRow {
    char const* cls;
    std::unique_ptr<Hal::SwSvc> (*make)();
    std::vector<std::pair<Hal::SwitchName, std::size_t>> intfcsPerSwitch;  // every switch of the model
    std::size_t edges;
    std::size_t nics;
    char const* golden;  // file in golden/
};

// Test names and failure messages show the class, not the row's bytes.
void PrintTo(ModelRow const& row, std::ostream* os) {
    *os << row.cls;
}

template <class Model>
std::unique_ptr<Hal::SwSvc> make() {
    return std::make_unique<Model>();
}

ModelRow const kModels[] = {
    {"OrmkilSwSvc", make<HalTest::MgmtOnlySwSvc>, {{Hal::SW_MGMT, 3}}, 0, 2, "ormkil_mgmt.txt"},
};

// The codes every model keeps to.
bool knownIntfcCodes(Hal::Intfc const& i) {
    static std::set<uint32_t> const mtus = {1500, 1800, 2048, 9198, 9400};
    return i.owner <= Hal::Intfc::OWNER_OTHER && i.role <= Hal::Intfc::ROLE_3 && i.speed <= 8 && i.altSpeed <= 8 &&
           mtus.count(i.mtu) == 1;
}

void walk(ModelRow const& row) {
    std::unique_ptr<Hal::SwSvc> const model = row.make();
    char const* const cls = row.cls;

    EXPECT_EQ(row.intfcsPerSwitch.size(), model->swmap().size()) << cls << ": switches";
    for (auto const& want : row.intfcsPerSwitch) {
        auto const found = model->swmap().find(want.first);
        if (found == model->swmap().end()) {
            ADD_FAILURE() << cls << ": no switch " << want.first;
        } else {
            EXPECT_EQ(want.second, found->second.intfcs.size()) << cls << ": interfaces of switch " << want.first;
        }
    }
    for (auto const& s : model->swmap()) {
        EXPECT_EQ(s.first, s.second.name) << cls << ": switch " << s.first;
        for (auto const& i : s.second.intfcs) {
            Hal::Intfc const& f = i.second;
            EXPECT_EQ(i.first, f.name) << cls << ": switch " << s.first << " interface " << i.first;
            EXPECT_TRUE(knownIntfcCodes(f)) << cls << ": switch " << s.first << " interface " << i.first << ": "
                                            << HalTest::intfcFields(f);
            EXPECT_TRUE(f.enabled == 1 && f.ifIndex == 0)
                << cls << ": switch " << s.first << " interface " << i.first << ": " << HalTest::intfcFields(f);
        }
    }

    EXPECT_EQ(row.edges, model->swedges().size()) << cls << ": edges";
    for (auto const& e : model->swedges()) {
        EXPECT_EQ(e.first, e.second.localIf) << cls << ": edge " << e.first;
        EXPECT_LE(e.second.type, Hal::SwSvc::EDGE_SHADOW_UPLINK) << cls << ": edge " << e.first;
    }

    EXPECT_EQ(row.nics, model->pci().size()) << cls << ": NIC records";
    for (auto const& p : model->pci()) {
        EXPECT_EQ(1u, p.second.bandwidth_factor) << cls << ": NIC " << p.first;
    }

    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, row.golden), HalTest::dumpSwSvc(*model)))
        << cls;
}

class SwModelWalker : public ::testing::TestWithParam<ModelRow> {};

TEST_P(SwModelWalker, KeysCodesCountsAndDump) {
    walk(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Models, SwModelWalker, ::testing::ValuesIn(kModels),
                         [](::testing::TestParamInfo<ModelRow> const& info) { return std::string(info.param.cls); });

}  // namespace
