// The statistics override file: its words, how a value is read, and which
// cells of the sensor tables it reaches.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SvcFakes.h"
#include "VelkKit.h"
#include "VelkSensKit.h"
#include "stats/HalVelk.h"
#include "stats/KeyVals.h"

namespace {

using HalTest::fakeSensors;
using HalTest::readVelkTable;
using VelkSensKit::useOverrides;

class VelkOverride : public HalTest::VelkFixture {};

// Words are split at their first "="; only words with a key and a value
// are entries, the first of a key wins, and every entry read is logged.
TEST_F(VelkOverride, WordsOfTheFile) {
    struct {
        char const* text;
        std::map<std::string, std::string> entries;
    } const cases[] = {
        {"a=b=c", {{"a", "b=c"}}},
        {"k=1 k=2\nk=3", {{"k", "1"}}},
        {"key = 5", {}},
        {"=x y= = plain", {}},
        {"\t#note=1\n\n  x=-4\t", {{"#note", "1"}, {"x", "-4"}}},
        {"", {}},
    };
    for (auto const& c : cases) {
        root.write("/etc/overrides", c.text);
        KeyVals kv;
        kv.rdFile(root.file("/etc/overrides"));
        EXPECT_EQ(c.entries, kv.entries()) << "[" << c.text << "]";
    }

    log.clear();
    root.write("/etc/overrides", "a=b=c key = 5 a=second");
    KeyVals kv;
    kv.rdFile(root.file("/etc/overrides"));
    EXPECT_EQ((std::vector<std::string>{"012a0006:6: found velk override : [a]=[b=c]",
                                        "012a0006:6: found velk override : [a]=[second]"}),
              log.messages());

    // A path that does not exist leaves no entries.
    kv.rdFile(root.file("/etc/no-such-file"));
    EXPECT_TRUE(kv.empty());
}

// A value is read as a decimal number of the column's type, stopping at the
// first character that cannot continue it; it replaces the published value
// at every update and leaves the service's record alone. Refreshing from a
// path that does not exist drops every override.
TEST_F(VelkOverride, ValuesAreReadAsDecimalNumbers) {
    struct {
        char const* text;
        std::string value;   // sensor_measurement_table.m.value, signed
        std::string status;  // sensor_status_table.m.status, unsigned
    } const cases[] = {
        {"45", "45", "45"},         {"0x10", "0", "0"}, {"12abc", "12", "12"},
        {"-7", "-7", "4294967289"}, {"+3", "3", "3"},
    };
    fakeSensors().sensorData.measurements = {VelkSensKit::measureRecord("m", 21)};
    fakeSensors().sensorData.statuses = {VelkSensKit::statusRecord("m", 1)};
    for (auto const& c : cases) {
        useOverrides(root, std::string("sensor_measurement_table.m.value=") + c.text +
                               " sensor_status_table.m.status=" + c.text);
        log.clear();
        ASSERT_EQ(0, Velk::updateSensorTbls());
        EXPECT_EQ(c.value, readVelkTable("sensor_measurement_table").rows.at(0).at("value")) << c.text;
        EXPECT_EQ(c.status, readVelkTable("sensor_status_table").rows.at(0).at("status")) << c.text;
        EXPECT_EQ(1, log.countWith(std::string("012a0006:6: APPLYING velk override: "
                                               "[sensor_measurement_table.m.value]=[") +
                                   c.text + "]"));
    }
    EXPECT_EQ(21, fakeSensors().sensorData.measurements[0].value);

    Velk::refreshOverrides(root.file("/etc/no-such-file"));
    log.clear();
    ASSERT_EQ(0, Velk::updateSensorTbls());
    EXPECT_EQ("21", readVelkTable("sensor_measurement_table").rows.at(0).at("value"));
    EXPECT_EQ("1", readVelkTable("sensor_status_table").rows.at(0).at("status"));
    EXPECT_EQ(0, log.countWith("APPLYING"));
}

// Every cell the file can reach, by its key, and keys that look alike but
// reach nothing: the blade temperature is "temp", the chassis one
// "temperature"; the info table and the row names the service does not
// report have none.
TEST_F(VelkOverride, CellsTheFileReaches) {
    struct {
        char const* key;
        char const* table;
        char const* row;     // the row's key or name
        char const* column;  // the column that shows the value; null: none
    } const cases[] = {
        {"sensor_limit_table.o.1.limit_value", "sensor_limit_table", "o.1", "limit_value"},
        {"sensor_status_table.o.1.status", "sensor_status_table", "o.1", "status"},
        {"sensor_measurement_table.o.1.value", "sensor_measurement_table", "o.1", "value"},
        {"sensor_info_stat.o.1.subsys", "sensor_info_stat", "o.1", nullptr},
        {"cpu_status_stat.cpu1.fan_speed", "cpu_status_stat", "cpu1", "fan_speed"},
        {"cpu_status_stat.cpu1.temperature", "cpu_status_stat", "cpu1", "temperature"},
        {"blade_temperature_status_stat.temp2.lo_limit", "blade_temperature_status_stat", "temp2",
         "lo_limit"},
        {"blade_temperature_status_stat.temp2.hi_limit", "blade_temperature_status_stat", "temp2",
         "hi_limit"},
        {"blade_temperature_status_stat.temp2.temp", "blade_temperature_status_stat", "temp2", "temperature"},
        {"blade_temperature_status_stat.temp2.temperature", "blade_temperature_status_stat", "temp2",
         nullptr},
        {"chassis_temperature_status_stat.temp1.lo_limit", "chassis_temperature_status_stat", "temp1",
         "lo_limit"},
        {"chassis_temperature_status_stat.temp1.hi_limit", "chassis_temperature_status_stat", "temp1",
         "hi_limit"},
        {"chassis_temperature_status_stat.temp1.temperature", "chassis_temperature_status_stat", "temp1",
         "temperature"},
        {"chassis_temperature_status_stat.temp1.temp", "chassis_temperature_status_stat", "temp1", nullptr},
        {"chassis_fan_status_stat.fan1.fan_speed", "chassis_fan_status_stat", "fan1", "fan_speed"},
        {"chassis_fan_status_stat.fan1.status", "chassis_fan_status_stat", "fan1", "status"},
        {"chassis_power_supply_status_stat.pwr1.status", "chassis_power_supply_status_stat", "pwr1",
         "status"},
        {"chassis_power_supply_status_stat.pwr1.input_status", "chassis_power_supply_status_stat", "pwr1",
         "input_status"},
        {"chassis_power_supply_status_stat.pwr1.output_status", "chassis_power_supply_status_stat", "pwr1",
         "output_status"},
        {"chassis_power_supply_status_stat.pwr1.fan_status", "chassis_power_supply_status_stat", "pwr1",
         "fan_status"},
        {"chassis_power_supply_status_stat.pwr9.status", "chassis_power_supply_status_stat", "pwr1", nullptr},
    };
    // One record of each kind; temp1 of the blade list is the first record,
    // temp2 the third; the chassis list's temp1 is the second.
    HalTest::FakeSensSvc& s = fakeSensors();
    s.sensorData.infos = {VelkSensKit::objRecord<Hal::SensorSvc::SensorObjInfo>("o.1")};
    s.sensorData.limits = {VelkSensKit::limitRecord("o.1", 5)};
    s.sensorData.statuses = {VelkSensKit::statusRecord("o.1", 1)};
    s.sensorData.measurements = {VelkSensKit::measureRecord("o.1", 5)};
    s.cpus = {VelkSensKit::cpuRecord(5, 5)};
    s.temps = {VelkSensKit::tempRecord(5, false, "a", 5, 5), VelkSensKit::tempRecord(5, true, "b", 5, 5),
               VelkSensKit::tempRecord(5, false, "c", 5, 5)};
    s.fans = {VelkSensKit::fanRecord(1, 5)};
    s.pwrs = {VelkSensKit::pwrRecord(5, 5, 5, 5)};
    chassis_sens_suspended = 0;
    for (auto const& c : cases) {
        useOverrides(root, std::string(c.key) + "=77");
        ASSERT_EQ(0, Velk::updateSensorTbls());
        ASSERT_EQ(0, Velk::updateSens());
        HalTest::VelkTable t = readVelkTable(c.table);
        bool rowSeen = false;
        for (HalTest::VelkRow const& r : t.rows) {
            auto name = r.values.count("key") ? r.at("key") : r.at("name");
            if (name != c.row) {
                continue;
            }
            rowSeen = true;
            for (auto const& col : r.values) {
                bool target = c.column != nullptr && col.first == c.column;
                if (target) {
                    EXPECT_EQ("77", col.second) << c.key;
                } else {
                    EXPECT_NE("77", col.second) << c.key << " reached " << col.first;
                }
            }
        }
        EXPECT_TRUE(rowSeen) << c.key;
    }
}

}  // namespace
