#include <gtest/gtest.h>

#include <memory>

#include "ModelPci.h"
#include "svc/sw/ormkil/BaseJuskSwSvc.h"
#include "svc/sw/ormkil/K23SwSvc.h"
#include "svc/sw/ormkil/K66SwSvc.h"

namespace {

struct FrontPanelCase {
    char const* cls;
    std::unique_ptr<Hal::SwSvc> (*make)();
    uint16_t chip21, chip22;
};

// The base constructor builds the front-panel chip with its own step even
// for a K23; K23's step runs afterwards and replaces the switch whole, so no
// port is left on chip ports 0 and 1 there.
TEST(BaseJuskFamily, FrontPanelChipPortsPerModel) {
    FrontPanelCase const cases[] = {
        {"BaseJuskSwSvc", HalTest::build<Hal::BaseJuskSwSvc>, 0, 1},
        {"K23SwSvc", HalTest::build<Hal::K23SwSvc>, 10, 11},
        {"K66SwSvc", HalTest::build<Hal::K66SwSvc>, 0, 1},
    };
    for (FrontPanelCase const& c : cases) {
        std::unique_ptr<Hal::SwSvc> const model = c.make();
        auto const& intfcs = model->swmap().at(Hal::SW_5692_3).intfcs;
        EXPECT_EQ(c.chip21, intfcs.at("2.1").chipPort) << c.cls;
        EXPECT_EQ(c.chip22, intfcs.at("2.2").chipPort) << c.cls;
        EXPECT_EQ(1u, intfcs.at("2.1").portIndex) << c.cls;
        EXPECT_EQ(2u, intfcs.at("2.2").portIndex) << c.cls;
        unsigned onLowPorts = 0;
        for (auto const& i : intfcs) {
            onLowPorts += i.second.chipPort <= 1 ? 1 : 0;
        }
        EXPECT_EQ(c.chip21 == 0 ? 2u : 0u, onLowPorts) << c.cls;
    }
}

}  // namespace
