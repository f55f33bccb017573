// The slot status table, kept by the system that keeps the chassis-wide
// statistics.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "SvcFakes.h"
#include "VelkKit.h"
#include "stats/HalVelk.h"
#include "stats/velk_internal.h"

namespace {

using HalTest::fakeAttrs;
using HalTest::fakePlatform;
using HalTest::readVelkTable;

class VelkSlot : public HalTest::VelkFixture {
protected:
    // The primary blade of a bladed chassis reporting these slot codes.
    static void primaryBladeReports(std::vector<uint32_t> const& codes) {
        fakePlatform().slot = 1;
        fakePlatform().primary = 1;
        fakeAttrs().attrs["isBladedChassis"] = "true";
        reports(codes);
    }
    static void reports(std::vector<uint32_t> const& codes) {
        fakePlatform().slotStatus.clear();
        for (uint32_t code : codes) {
            Hal::PlatformSvc::SlotStatus s;
            s.status = code;
            fakePlatform().slotStatus.push_back(s);
        }
    }
    // Slot number to status as a reader sees the table.
    static std::map<std::string, std::string> published() {
        std::map<std::string, std::string> out;
        for (HalTest::VelkRow const& r : readVelkTable("slot_status_stat").rows) {
            EXPECT_TRUE(out.emplace(r.at("slot"), r.at("status")).second)
                << "slot " << r.at("slot") << " twice";
        }
        return out;
    }
};

// The table is built with the slots reported at the first update, at most
// eight; later updates rewrite only those rows.
TEST_F(VelkSlot, RowsFollowTheSlotsReportedAtTheBuild) {
    primaryBladeReports({3, 4, 0, 3});
    ASSERT_EQ(0, Velk::updateSlot());
    EXPECT_EQ((std::map<std::string, std::string>{{"1", "3"}, {"2", "4"}, {"3", "0"}, {"4", "3"}}),
              published());

    reports({2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    ASSERT_EQ(0, Velk::updateSlot());
    EXPECT_EQ((std::map<std::string, std::string>{{"1", "2"}, {"2", "2"}, {"3", "2"}, {"4", "2"}}),
              published());

    // Fewer slots: the rows of the others keep their last codes.
    reports({4, 0});
    ASSERT_EQ(0, Velk::updateSlot());
    EXPECT_EQ((std::map<std::string, std::string>{{"1", "4"}, {"2", "0"}, {"3", "2"}, {"4", "2"}}),
              published());

    startOver();
    primaryBladeReports({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_EQ(0, Velk::updateSlot());
    std::map<std::string, std::string> eight = published();
    EXPECT_EQ(8u, eight.size());
    EXPECT_EQ("8", eight["8"]);
}

// Who publishes: every system but a blade that is not its bladed chassis's
// primary; a single box with the platform's default has the table and no
// rows.
TEST_F(VelkSlot, OnlyTheChassisStatisticsOwnerPublishes) {
    fakePlatform().slot = 2;
    fakePlatform().primary = 1;
    fakeAttrs().attrs["isBladedChassis"] = "true";
    reports({3, 3});
    EXPECT_EQ(0, Velk::updateSlot());
    EXPECT_FALSE(exists(bladeFile("hal_slot")));
    EXPECT_EQ(0, fakePlatform().faults.calls("getSlotStatus"));
    EXPECT_EQ(0, Velk::initSlot(2));
    EXPECT_FALSE(exists(bladeFile("hal_slot")));

    startOver();
    EXPECT_EQ(0, Velk::updateSlot());
    HalTest::VelkTable t = readVelkTable("slot_status_stat");
    EXPECT_TRUE(t.found);
    EXPECT_TRUE(t.rows.empty());
}

// A failure of the platform service reaches the caller with the lock
// released, and builds nothing.
TEST_F(VelkSlot, ServiceFailurePassesToTheCaller) {
    primaryBladeReports({3});
    fakePlatform().faults.set("getSlotStatus", HalTest::Fault::stdError, "no status", 1);
    EXPECT_THROW(Velk::updateSlot(), std::runtime_error);
    EXPECT_FALSE(exists(bladeFile("hal_slot")));
    bool free = std::async(std::launch::async, [] {
                    bool got = VelkTestAccess::slotLock().try_lock();
                    if (got) {
                        VelkTestAccess::slotLock().unlock();
                    }
                    return got;
                }).get();
    EXPECT_TRUE(free);

    EXPECT_EQ(0, Velk::updateSlot());
    EXPECT_EQ((std::map<std::string, std::string>{{"1", "3"}}), published());
}

// A slot row that cannot be made fails the build: nothing is published and
// the next update builds every row.
TEST_F(VelkSlot, ARowThatCannotBeMadeFailsTheBuild) {
    primaryBladeReports({3, 4, 0});
    velk_test_fail_row_create(1);
    EXPECT_EQ(-1, Velk::updateSlot());
    EXPECT_EQ(
        (std::vector<std::string>{"012a0003:3: Velk::initSlotRows: row create failure",
                                  "012a0003:3: Velk::initSlot: slot_stat_table row create failure",
                                  "012a0003:3: Velk::updateSlot: Error calling Velk::initSlot = 0xffffffff"}),
        log.messages());
    EXPECT_FALSE(exists(bladeFile("hal_slot")));
    EXPECT_FALSE(exists(privateFile("hal_slot")));

    EXPECT_EQ(0, Velk::updateSlot());
    EXPECT_EQ((std::map<std::string, std::string>{{"1", "3"}, {"2", "4"}, {"3", "0"}}), published());
}

}  // namespace
