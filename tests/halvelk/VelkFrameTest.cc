// The frame of the core's statistics tables: the exported column
// descriptors as readers know them, and which system keeps the chassis-wide
// tables.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "GoldenFile.h"
#include "VelkKit.h"
#include "stats/HalVelk.h"

namespace {

class VelkFrame : public HalTest::VelkFixture {};

// Every exported array under its name, with its element count.
struct ExportedCols {
    char const* name;
    __VELKCOL const* cols;
    std::size_t count;
};
#define VELK_FRAME_EXPORTED(a) \
    { "Velk::" #a, Velk::a, std::size(Velk::a) }
ExportedCols const kVelkFrameExported[] = {
    VELK_FRAME_EXPORTED(sensorobj_info_cols),
    VELK_FRAME_EXPORTED(sensorobj_limit_cols),
    VELK_FRAME_EXPORTED(sensorobj_status_cols),
    VELK_FRAME_EXPORTED(sensorobj_measure_cols),
    VELK_FRAME_EXPORTED(sensor_cpu_stat_cols),
    VELK_FRAME_EXPORTED(sensor_blade_temp_stat_cols),
    VELK_FRAME_EXPORTED(sensor_chassis_temp_stat_cols),
    VELK_FRAME_EXPORTED(sensor_fan_stat_cols),
    VELK_FRAME_EXPORTED(sensor_pwrsup_stat_cols),
    VELK_FRAME_EXPORTED(lop_cpld_stat_cols),
    VELK_FRAME_EXPORTED(tkv_cpld_stat_cols),
    VELK_FRAME_EXPORTED(chassis_cpld_stat_cols),
    VELK_FRAME_EXPORTED(slot_stat_cols),
    VELK_FRAME_EXPORTED(mgmt_if_stat_cols),
    VELK_FRAME_EXPORTED(mega_udp_stat_cols),
};
#undef VELK_FRAME_EXPORTED

// One walk over every table before anything has run: each exported array
// is registered by exactly one table with its whole length, the columns
// are what readers know (the golden file, written from the tables' own
// description), and each fits its row without overlapping another.
TEST_F(VelkFrame, EveryTableIsDescribedAsReadersKnowIt) {
    ASSERT_EQ(std::size(kVelkFrameExported), std::size(Velk::tables));
    std::ostringstream printed;
    for (std::size_t i = 0; i < std::size(Velk::tables); ++i) {
        Velk::TableDef const& t = Velk::tables[i];
        ExportedCols const& e = kVelkFrameExported[i];
        SCOPED_TRACE(t.table);
        EXPECT_EQ(e.cols, t.cols) << e.name;
        EXPECT_EQ(e.count, t.ncols) << e.name;
        printed << t.segment << " " << t.table << " " << e.name << " " << t.ncols << " " << t.rowsize << "\n";
        std::set<std::string> names;
        uint32_t end = 0;
        for (uint32_t c = 0; c < t.ncols; ++c) {
            __VELKCOL const& col = t.cols[c];
            printed << "  " << col.name << " " << col.size << " " << col.offset << " " << col.type << " "
                    << col.rule << "\n";
            EXPECT_TRUE(names.insert(col.name).second) << col.name << " twice";
            EXPECT_GE(col.offset, end) << col.name << " overlaps the column before";
            EXPECT_LE(col.offset + col.size, t.rowsize) << col.name << " leaves the row";
            end = col.offset + col.size;
        }
    }
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "core_tables.txt"), printed.str()));
}

// The row records the core writes are the rows readers see.
TEST_F(VelkFrame, RowRecordsMatchTheirColumns) {
    struct {
        Velk::TableId table;
        std::size_t record;
    } const cases[] = {
        {Velk::kLopCpld, sizeof(Velk::_lop_cpld_stats_t)},
        {Velk::kTkvCpld, sizeof(Velk::_tkv_cpld_stats_t)},
        {Velk::kChassisCpld, sizeof(Velk::_chassis_cpld_stats_t)},
        {Velk::kSlotStatus, sizeof(Velk::_slot_stats_t)},
        {Velk::kMegaUdp, sizeof(Velk::_mega_udp_stats_t)},
        {Velk::kSensorInfo, sizeof(Hal::SensorSvc::SensorObjInfo)},
        {Velk::kSensorMeasure, sizeof(Hal::SensorSvc::SensorObjMeasurement)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.record, Velk::tables[c.table].rowsize) << Velk::tables[c.table].table;
    }
    // The value part of the chassis-data row starts at its first value column.
    EXPECT_EQ(offsetof(Velk::_mega_udp_stats_t, values), Velk::mega_udp_stat_cols[1].offset);
    EXPECT_EQ(offsetof(Velk::_mega_udp_stats_t, values) + offsetof(Hal::SensorSvc::MegaUdpValues, annun5vsb),
              Velk::mega_udp_stat_cols[20].offset);
    EXPECT_STREQ("annun5vsb", Velk::mega_udp_stat_cols[20].name);
}

// Only a blade of a bladed chassis that is not the primary leaves the
// chassis-wide tables to another system.
TEST_F(VelkFrame, WhoKeepsTheChassisTables) {
    struct {
        uint16_t slot, primary;
        char const* bladed;  // null: no such attribute
        bool owns;
    } const cases[] = {
        {2, 1, "true", false}, {2, 1, nullptr, true}, {2, 1, "false", true},  {0, 0, "true", true},
        {3, 3, "true", true},  {2, 1, "", false},     {2, 1, "False", false},
    };
    for (auto const& c : cases) {
        HalTest::initFakes();
        HalTest::fakePlatform().slot = c.slot;
        HalTest::fakePlatform().primary = c.primary;
        if (c.bladed != nullptr) {
            HalTest::fakeAttrs().attrs["isBladedChassis"] = c.bladed;
        }
        EXPECT_EQ(c.owns, VelkTestAccess::ownsChassisStats())
            << c.slot << " " << c.primary << " " << (c.bladed != nullptr ? c.bladed : "(absent)");
    }
}

}  // namespace
