#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "PendraxPartSwSvc.h"
#include "Printed.h"

namespace {

// The management and host NICs carry no class, location or ids.
TEST(PendraxModel, ManagementNicsHaveOnlyRevisionAndOwner) {
    HalTest::PendraxPartSwSvc const model;
    for (char const* name : {"nicmgmt", "nic4.0"}) {
        Hal::PciDevInfo const& rec = model.pci().at(name);
        EXPECT_EQ(0u, rec.devclass + rec.bus + rec.slot + rec.func + rec.vendor + rec.devid) << HalTest::printed(rec);
        EXPECT_EQ(3u, rec.rev) << name;
        EXPECT_EQ(1u, rec.owner) << name;
    }
}

TEST(PendraxModel, OnlyMgmtIsVisibleOnTheManagementSwitch) {
    HalTest::PendraxPartSwSvc const model;
    for (auto const& i : model.swmap().at(Hal::SW_MGMT).intfcs) {
        EXPECT_EQ(i.first == "mgmt" ? 0 : 1, i.second.hidden) << i.first;
    }
}

// The 5695 switch is the derived model's; until it stores it, the edges from
// the chip name a switch the model lacks.
TEST(PendraxModel, ChipEdgesNameTheSwitchOfTheDerivedModel) {
    HalTest::PendraxPartSwSvc const model;
    EXPECT_EQ(0u, model.swmap().count(Hal::SW_5695));
    for (char const* name : {"4.1", "4.2"}) {
        EXPECT_EQ(Hal::SW_5695, model.swedges().at(name).localSw) << name;
    }
}

// A model stopping after the management step already has the chip-side host
// NIC as the whole model ends up with it.
TEST(PendraxModel, HostNicIsCompleteAfterTheManagementStep) {
    struct MgmtStep : Hal::PendraxSwSvc {
        MgmtStep() { addMgmt(); }
    };
    MgmtStep const part;
    HalTest::PendraxPartSwSvc const whole;
    EXPECT_EQ(HalTest::printed(whole.pci().at("nic0.0")), HalTest::printed(part.pci().at("nic0.0")));
    EXPECT_EQ(3u, part.pci().size());
}

}  // namespace
