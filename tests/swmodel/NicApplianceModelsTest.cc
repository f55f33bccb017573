#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "ModelDiff.h"
#include "svc/sw/nic/Gv157SwSvc.h"
#include "svc/sw/nic/Gv279SwSvc.h"
#include "svc/sw/nic/Gv836SwSvc.h"
#include "svc/sw/nic/Gv867SwSvc.h"
#include "svc/sw/ormkil/K55aSwSvc.h"
#include "svc/sw/ormkil/K637SwSvc.h"

namespace {

// What all four appliances keep to, whatever their rows: every PMX port is
// its own peer on its own NIC, which has a record; only the management NIC
// is the management switch's; nothing else is in the model.
TEST(NicApplianceModels, PortsAndNicRecordsAgree) {
    std::unique_ptr<Hal::SwSvc> const models[] = {
        std::make_unique<Hal::Gv867SwSvc>(), std::make_unique<Hal::Gv836SwSvc>(),
        std::make_unique<Hal::Gv157SwSvc>(), std::make_unique<Hal::Gv279SwSvc>()};
    for (auto const& m : models) {
        SCOPED_TRACE(typeid(*m).name());
        EXPECT_TRUE(m->swedges().empty());
        EXPECT_TRUE(m->vtrunkmap().empty());
        EXPECT_TRUE(m->ifbundlemap().empty());
        EXPECT_TRUE(m->qbrxmap().empty());
        ASSERT_EQ(2u, m->swmap().size());
        auto const& pmx = m->swmap().at(Hal::SW_PMX).intfcs;
        EXPECT_EQ(pmx.size() + 1, m->pci().size());
        for (auto const& i : pmx) {
            EXPECT_EQ(i.first, i.second.peer);
            EXPECT_EQ("nic" + i.first, i.second.device);
            EXPECT_EQ(2u, i.second.owner) << i.first;
            ASSERT_EQ(1u, m->pci().count(i.second.device)) << i.first;
            EXPECT_EQ(2u, m->pci().at(i.second.device).owner) << i.first;
        }
        Hal::Intfc const& mgmt = m->swmap().at(Hal::SW_MGMT).intfcs.at("mgmt");
        EXPECT_EQ("nicmgmt", mgmt.device);
        EXPECT_EQ(1u, m->pci().at("nicmgmt").owner);
    }
}

// The K637 is the K55a model under its own class, and goes cleanly
// through the interface's destructor.
TEST(NicApplianceModels, K637IsTheK55aModel) {
    Hal::K55aSwSvc const k55a;
    std::unique_ptr<Hal::SwSvc> k637 = std::make_unique<Hal::K637SwSvc>();
    EXPECT_TRUE(typeid(*k637) == typeid(Hal::K637SwSvc));
    EXPECT_EQ(std::set<std::string>(), HalTest::changedKeys(k55a, *k637));
    k637.reset();
}

}  // namespace
