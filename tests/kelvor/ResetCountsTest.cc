// -g resetcounters: the counters of a blade's lights-out processor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenFile.h"
#include "KelvorKit.h"
#include "tools/kelvor/ResetCounts.h"

namespace {

class KelvorResetCountsTest : public HalTest::KelvorTest {
protected:
    // The slot field of the counters requests the LOP daemon got.
    std::vector<int> counterSlots() {
        std::vector<int> out;
        // Counters requests have 0x65 at byte 9, and the slot field is byte 12.
        for (const HalSim::SimLopDatagram& d : lop().received()) {
            if (d.bytes.size() > 12 && d.bytes[9] == 0x65) {
                out.push_back(d.bytes[12]);
            }
        }
        return out;
    }
};

TEST_F(KelvorResetCountsTest, CountersOfABlade) {
    lopBlade(2);
    // Blade 2 is asked for through slot field 1, as the check below shows.
    lopBlades().setResetCounters(1, {7, 1, 2, 3, 1});
    HalTest::ProgramResult r = entry({"-b", "2", "-g", "resetcounters"});
    EXPECT_TRUE(
        HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "resetcounters_blade2.txt"), r.transcript()));
    EXPECT_EQ(std::vector<int>{1}, counterSlots());
}

// The local LOP without -b; the counters are unsigned. (A blade past the
// chassis is refused by the entry.)
TEST_F(KelvorResetCountsTest, LocalLopAndBladesOutOfRange) {
    lopBlade(2);
    // Printed unsigned: 0xFFFF shows as 65535, 0x1234 as 4660 and 0x8000 as 32768. Without -b the
    // slot field is 0xFF.
    lopBlades().setResetCounters(0xFF, {0xFFFF, 0, 0x1234, 0, 0x8000});
    HalTest::ProgramResult r = entry({"-g", "resetcounters"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(
        "Get counts for local LOP:\n   Total resets: 65535\n   Watchdog resets: 0\n   Pin resets: 4660\n"
        "   Power-on resets: 0\n   Software resets: 32768\n",
        r.out);
    // get_reset_counts itself does not check the chassis, so blade 9 is asked for with slot field
    // 8.
    r = runFunction([] { return Kelvor::get_reset_counts(9); });
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(0u, r.out.find("Get counts for LOP on slot 9:\n"));
    EXPECT_EQ((std::vector<int>{0xFF, 8}), counterSlots());
}

TEST_F(KelvorResetCountsTest, Failures) {
    lopBlade(2);
    // Blade 3 (slot field 2) is answered with status 4. Blade 4 (slot field 3) gets a reply cut to
    // 9 data bytes.
    lopBlades().failObject(2, 0x65, 4);
    lopBlades().cutResetCounters(3, 9);
    struct Row {
        int blade;
        const char* err;
    };
    const Row rows[] = {
        {3, "unable to read reset counters for blade 3 (status:4)\n"},
        // Nine of the ten bytes: nothing is read past the reply.
        {4,
         "unable to read reset counters for blade 4 (err: reset counters reply holds 9 of 10 data bytes}\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.blade);
        HalTest::ProgramResult r = runFunction([&row] { return Kelvor::get_reset_counts(row.blade); });
        // Both failures return 255 after the heading line.
        EXPECT_EQ(255, r.status);
        EXPECT_EQ("Get counts for LOP on slot " + std::to_string(row.blade) + ":\n", r.out);
        EXPECT_EQ(row.err, r.err);
    }
}

TEST_F(KelvorResetCountsTest, NotOverCan) {
    // When a CAN blade is present, resetcounters is refused without sending any request.
    canBlade(4);
    lopBlade(2);
    HalTest::ProgramResult r = entry({"-b", "2", "-g", "resetcounters"});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("not supported\n", r.err);
    EXPECT_TRUE(counterSlots().empty());
}

}  // namespace
