// The kit the statistics-table tests stand on: the fakes' fault switches
// and the reader in a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SvcFakes.h"
#include "VelkKit.h"
#include "core/HalSvcs.h"
#include "stats/velk.h"

namespace {

class VelkKit : public HalTest::VelkFixture {};

// Each fault throws what a service would, for the operation or for one
// argument of it, as often as it was set for.
TEST_F(VelkKit, FaultSwitchesThrowWhatTheyName) {
    HalTest::FaultSwitches f;
    f.set("getstats", HalTest::Fault::notSupported, "", 1);
    EXPECT_THROW(f.hit("getstats", "1.1"), Hal::NoSuchSvcErr);
    EXPECT_NO_THROW(f.hit("getstats", "1.1"));

    f.set("getstats 1.2", HalTest::Fault::badParm, "getstats: unknown interface: 1.2");
    EXPECT_NO_THROW(f.hit("getstats", "1.1"));
    try {
        f.hit("getstats", "1.2");
        ADD_FAILURE() << "no BadParmSvcErr";
    } catch (Hal::BadParmSvcErr const& e) {
        EXPECT_STREQ("getstats: unknown interface: 1.2", e.what());
    }
    f.set("getall", HalTest::Fault::stdError, "bus down");
    EXPECT_THROW(f.hit("getall"), std::runtime_error);
    f.set("getall", HalTest::Fault::nonStandard);
    EXPECT_THROW(f.hit("getall"), HalTest::NonStandardThrow);
    EXPECT_EQ(4, f.calls("getstats"));
    EXPECT_EQ(2, f.calls("getall"));

    int seen = 0;
    f.onCall("getall", [&] { ++seen; });
    f.set("getall", HalTest::Fault::none);
    f.hit("getall");
    EXPECT_EQ(1, seen);
}

// The registry of fakes answers from the fakes' members.
TEST_F(VelkKit, RegistryHandsOutTheFakes) {
    HalTest::fakePlatform().slot = 4;
    HalTest::fakeAttrs().attrs["hasLop"] = "true";
    HalTest::fakeSensors().mega.fan3 = 3300;
    EXPECT_EQ(4, HalSvcs::platformsvc().getChassisSlotId());
    EXPECT_EQ("true", HalSvcs::platformattrsvc().attrList().at("hasLop"));
    Hal::SensorSvc::MegaUdpValues v = {};
    HalSvcs::senssvc().getMegaUdpValues(&v);
    EXPECT_EQ(3300u, v.fan3);
    EXPECT_NO_THROW(HalSvcs::swsvc().swmap());

    HalTest::fakePlatform().faults.set("getChassisSlotId", HalTest::Fault::notSupported);
    EXPECT_THROW(HalSvcs::platformsvc().getChassisSlotId(), Hal::NoSuchSvcErr);
}

// The reader sees what a writer published, column by column and byte by
// byte, and says when there is no such table or no directory at all.
TEST_F(VelkKit, ReaderSeesPublishedRows) {
    EXPECT_FALSE(HalTest::readVelkTable("kit_stat").subscribed);

    __VELKCOL const cols[] = {
        {"name", 8, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
        {"count", 4, 8, VELK_TYPE_UINT, VELK_RULE_KEY},
        {"delta", 2, 12, VELK_TYPE_INT, VELK_RULE_KEY},
        {"bits", 1, 14, VELK_TYPE_HEX, VELK_RULE_KEY},
    };
    __VELK* h = nullptr;
    __VELKTABLE* t = nullptr;
    __VELKROW* row = nullptr;
    void* data = nullptr;
    ASSERT_EQ(0, velk_create(&h, "kit_seg"));
    ASSERT_EQ(0, velk_table_register(h, &t, "kit_stat", cols, 4, 16));
    ASSERT_EQ(0, velk_row_create(h, t, &row));
    ASSERT_EQ(0, velk_row_field(row, nullptr, &data));
    unsigned char rec[16] = {'a', 'b', 'c'};
    uint32_t count = 70000;
    int16_t delta = -5;
    std::memcpy(rec + 8, &count, 4);
    std::memcpy(rec + 12, &delta, 2);
    rec[14] = 0xa5;
    rec[15] = 9;  // no column
    std::memcpy(data, rec, sizeof rec);
    ASSERT_EQ(0, velk_publish(h, "blade"));

    EXPECT_FALSE(HalTest::readVelkTable("other_stat").found);
    HalTest::VelkTable read = HalTest::readVelkTable("kit_stat");
    ASSERT_TRUE(read.found);
    ASSERT_EQ(1u, read.rows.size());
    HalTest::VelkRow const r = read.byName().at("abc");
    EXPECT_EQ("70000", r.at("count"));
    EXPECT_EQ("-5", r.at("delta"));
    EXPECT_EQ("A5", r.at("bits"));
    EXPECT_EQ(std::vector<unsigned char>(rec, rec + sizeof rec), r.bytes);
    EXPECT_EQ(70000u, r.word(8));

    // Rows are written in place: the next read sees the new value.
    count = 70001;
    std::memcpy(static_cast<unsigned char*>(data) + 8, &count, 4);
    EXPECT_EQ("70001", HalTest::readVelkTable("kit_stat").rows.at(0).at("count"));
    velk_destroy(h);
}

}  // namespace
