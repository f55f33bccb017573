/*
 * Checks the PCI records of the BaseHesk family in two ways. First, four models must carry chip
 * records named 5693_1 and 5693_2 that hold device id 5692. Second, K91SwSvc must place its nic0.3
 * and nic0.4 records from a synthetic inventory. Each K91 case builds the inventory, opens a log
 * capture and constructs the model. It then compares both records' locations, the fixed ids they
 * keep and any warning logged.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LogLines.h"
#include "ModelPci.h"
#include "svc/sw/ormkil/BaseHeskSwSvc.h"
#include "svc/sw/ormkil/K49SwSvc.h"
#include "svc/sw/ormkil/K78SwSvc.h"
#include "svc/sw/ormkil/K91SwSvc.h"

namespace {

using HalTest::PciFn;

// The chips' records carry the chip that is fitted, under the names of the
// next part.
TEST(BaseHeskFamily, ChipRecordsNamed5693Carry5692) {
    // These are factories for the four models. Each model is built the same way and must show the
    // same chip records.
    std::unique_ptr<Hal::SwSvc> (*const models[])() = {
        HalTest::build<Hal::BaseHeskSwSvc>, HalTest::build<Hal::K78SwSvc>, HalTest::build<Hal::K49SwSvc>,
        HalTest::build<Hal::K91SwSvc>};
    for (auto const make : models) {
        std::unique_ptr<Hal::SwSvc> const model = make();
        auto const& pci = model->pci();
        // ASSERT stops this model early, so the at() calls below do not throw for a missing
        // record.
        ASSERT_EQ(1u, pci.count("5693_1"));
        ASSERT_EQ(1u, pci.count("5693_2"));
        EXPECT_EQ(0x5692, pci.at("5693_1").devid);
        EXPECT_EQ(0x5692, pci.at("5693_2").devid);
        EXPECT_EQ(15u, pci.at("5693_1").slot);
        EXPECT_EQ(16u, pci.at("5693_2").slot);
        EXPECT_EQ(0u, pci.count("5692_1") + pci.count("5692_2"));
    }
}

struct Loc {
    uint32_t bus, slot, func;
};

// nic03 and nic04 are the locations each case expects. warning is the single line expected,
// without its trailing newline.
struct K91Case {
    char const* what;
    std::vector<PciFn> inventory;
    Loc nic03, nic04;
    char const* warning;  // empty: no line at all
};

// These are class codes for inventory functions: kEth counts as Ethernet, kOther does not.
constexpr uint16_t kEth = 0x0200;
constexpr uint16_t kOther = 0x0280;

TEST(K91SwSvc, PlacesTheSecondNicDeviceWhereTheInventoryHasIt) {
    char const kNone[] = "No Network Device found on either 01:03.x or 01:04.x";
    char const kBoth[] = "Found Network Devices on both 01:03.x and 01:04.x";
    // With nothing Ethernet on 01:03 or 01:04, the records stay at 1:3.1 and 1:3.0 and the kNone
    // warning follows. A single function at 1:4.0 moves only nic0.4.
    K91Case const cases[] = {
        {"device 3 only",
         {{1, 3, 0, 0x14e4, 0x1648, kEth, 3}, {1, 3, 1, 0x14e4, 0x1648, kEth, 3}},
         {1, 3, 1},
         {1, 3, 0},
         ""},
        {"device 4 only",
         {{1, 4, 0, 0x14e4, 0x1648, kEth, 3}, {1, 4, 1, 0x14e4, 0x1648, kEth, 3}},
         {1, 4, 1},
         {1, 4, 0},
         ""},
        {"one function at device 4", {{1, 4, 0, 0x14e4, 0x1648, kEth, 3}}, {1, 3, 1}, {1, 4, 0}, ""},
        {"Ethernet elsewhere only", {{2, 9, 0, 0x14e4, 0x1648, kEth, 3}}, {1, 3, 1}, {1, 3, 0}, kNone},
        {"no functions", {}, {1, 3, 1}, {1, 3, 0}, kNone},
        // The inventory's order puts device 4 last, so it wins.
        {"both devices",
         {{1, 4, 1, 0x14e4, 0x1648, kEth, 3},
          {1, 3, 0, 0x14e4, 0x1648, kEth, 3},
          {1, 4, 0, 0x14e4, 0x1648, kEth, 3},
          {1, 3, 1, 0x14e4, 0x1648, kEth, 3}},
         {1, 4, 1},
         {1, 4, 0},
         kBoth},
        {"a non-Ethernet function at device 3 is not counted",
         {{1, 3, 0, 0x14e4, 0x1648, kOther, 3}, {1, 4, 0, 0x14e4, 0x1648, kEth, 3}},
         {1, 3, 1},
         {1, 4, 0},
         ""},
        {"any vendor's Ethernet function counts",
         {{1, 4, 0, 0x8086, 0x1229, kEth, 9}},
         {1, 3, 1},
         {1, 4, 0},
         ""},
    };
    for (K91Case const& c : cases) {
        std::unique_ptr<Hal::PciDev> const inventory = HalTest::inventoryOf(c.inventory);
        // The capture is opened before the model is built, because the warning comes from the
        // constructor.
        HalTest::LogLines log;
        Hal::K91SwSvc const model(HalTest::sourceOf(*inventory));
        struct Want {
            char const* name;
            Loc loc;
            uint8_t devindex;
        } const wants[] = {{"nic0.3", c.nic03, 2}, {"nic0.4", c.nic04, 3}};
        for (Want const& w : wants) {
            Hal::PciDevInfo const& rec = model.pci().at(w.name);
            EXPECT_EQ(w.loc.bus, rec.bus) << c.what << ": " << w.name;
            EXPECT_EQ(w.loc.slot, rec.slot) << c.what << ": " << w.name;
            EXPECT_EQ(w.loc.func, rec.func) << c.what << ": " << w.name;
            // The model's own ids, whatever the inventory found there.
            EXPECT_EQ(0x14e4, rec.vendor) << c.what << ": " << w.name;
            EXPECT_EQ(0x1648, rec.devid) << c.what << ": " << w.name;
            EXPECT_EQ(3, rec.rev) << c.what << ": " << w.name;
            EXPECT_EQ(w.devindex, rec.devindex) << c.what << ": " << w.name;
            EXPECT_EQ(2, rec.owner) << c.what << ": " << w.name;
        }
        if (*c.warning == '\0') {
            // On failure the first unexpected line is printed. The conditional keeps index 0 from
            // being read on an empty log.
            EXPECT_TRUE(log.all().empty()) << c.what << ": " << (log.all().empty() ? "" : log.all()[0].text);
        } else if (log.all().size() != 1) {
            ADD_FAILURE() << c.what << ": " << log.all().size() << " lines";
        } else {
            EXPECT_EQ(Hal::LOG_LVL_WARNING, log.all()[0].level) << c.what;
            EXPECT_EQ(std::string(c.warning) + "\n", log.all()[0].text) << c.what;
            EXPECT_EQ("sw/K91SwSvc", log.all()[0].source) << c.what;
        }
        // Placement only moves records, so the map holds 9 in every case.
        EXPECT_EQ(9u, model.pci().size()) << c.what;
    }
}

}  // namespace
