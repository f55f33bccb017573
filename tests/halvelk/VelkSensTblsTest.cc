// The sensor object tables in "hal_sens_tbls": one row per record of the
// sensor service, rebuilt when any count changes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "SvcFakes.h"
#include "VelkKit.h"
#include "VelkSensKit.h"
#include "stats/HalVelk.h"
#include "stats/velk_internal.h"

namespace {

using HalTest::fakeAttrs;
using HalTest::fakePlatform;
using HalTest::fakeSensors;
using HalTest::Fault;
using HalTest::readVelkTable;
using VelkSensKit::objRecord;
using VelkSensKit::objRecords;
using Sens = Hal::SensorSvc;

std::vector<std::string> const kObjTables = {"sensor_info_stat", "sensor_limit_table", "sensor_status_table",
                                             "sensor_measurement_table"};

// The update's failure line, as the host's log shows it.
std::string const kSensTblsInitFailed =
    "012a0003:3: Velk::updateSensorTbls:                                    Error calling initSensorTbls = "
    "0xffffffff";

class VelkSensTbls : public HalTest::VelkFixture {
protected:
    std::string file() const { return bladeFile("hal_sens_tbls"); }
    // The keys of a table's rows in row order.
    static std::vector<std::string> keys(std::string const& table) {
        std::vector<std::string> out;
        for (HalTest::VelkRow const& r : readVelkTable(table).rows) {
            out.push_back(r.at("key"));
        }
        return out;
    }
    static bool sensLockFreeForOthers() {
        return std::async(std::launch::async,
                          [] {
                              bool got = VelkTestAccess::sensLock().try_lock();
                              if (got) {
                                  VelkTestAccess::sensLock().unlock();
                              }
                              return got;
                          })
            .get();
    }
};

// The first update publishes the segment even with no records, and without
// any table; records appearing later rebuild it with their tables.
TEST_F(VelkSensTbls, EmptyFirstThenRecordsRebuild) {
    ASSERT_EQ(0, Velk::updateSensorTbls());
    EXPECT_TRUE(exists(file()));
    EXPECT_EQ("", VelkSensKit::tablesFound(kObjTables));
    EXPECT_TRUE(log.messages().empty());

    Sens::SensorDataCollection& d = fakeSensors().sensorData;
    d.infos = {objRecord<Sens::SensorObjInfo>("t1")};
    d.limits = {VelkSensKit::limitRecord("t1", 70)};
    d.statuses = {VelkSensKit::statusRecord("t1", 1)};
    ASSERT_EQ(0, Velk::updateSensorTbls());
    EXPECT_EQ(std::vector<std::string>{"012a0005:5: reinitialize velk sensors (num sensors:3)"},
              log.messages());
    EXPECT_EQ("sensor_info_stat sensor_limit_table sensor_status_table",
              VelkSensKit::tablesFound(kObjTables));
    EXPECT_EQ("70", readVelkTable("sensor_limit_table").rows.at(0).at("limit_value"));
}

// Every count is compared on its own: a status record turning into a
// measurement rebuilds though the total stays; new keys under the same
// counts rewrite the rows in place, row i following record i.
TEST_F(VelkSensTbls, RebuildFollowsEachCount) {
    Sens::SensorDataCollection& d = fakeSensors().sensorData;
    d.statuses = {VelkSensKit::statusRecord("a", 1), VelkSensKit::statusRecord("b", 1)};
    ASSERT_EQ(0, Velk::updateSensorTbls());

    d.statuses.pop_back();
    d.measurements = {VelkSensKit::measureRecord("b", 9)};
    EXPECT_TRUE(VelkSensKit::replaces(file(), [] { ASSERT_EQ(0, Velk::updateSensorTbls()); }));
    EXPECT_EQ(1, log.countWith("012a0005:5: reinitialize velk sensors (num sensors:2)"));
    EXPECT_EQ(std::vector<std::string>{"b"}, keys("sensor_measurement_table"));

    log.clear();
    d.statuses = {VelkSensKit::statusRecord("z", 3)};
    d.measurements = {VelkSensKit::measureRecord("y", -4)};
    EXPECT_FALSE(VelkSensKit::replaces(file(), [] { ASSERT_EQ(0, Velk::updateSensorTbls()); }));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(std::vector<std::string>{"z"}, keys("sensor_status_table"));
    EXPECT_EQ("-4", readVelkTable("sensor_measurement_table").rows.at(0).at("value"));
}

// A record is its row, byte for byte, in every table.
TEST_F(VelkSensTbls, RecordsArePublishedWhole) {
    Sens::SensorObjInfo info = objRecord<Sens::SensorObjInfo>("bld_inlet_temp_1");
    info.subsys = 5;
    std::strcpy(info.field, "name");
    std::strcpy(info.field_desc, "Blade in 1");
    Sens::SensorObjLimit limit = VelkSensKit::limitRecord("bld_inlet_temp_1", -12);
    limit.action_idx = 2;
    limit.sensor_type = 1;
    limit.limit_range = 2;
    limit.hysteresis = 3;
    limit.unit = 4;
    std::strcpy(limit.actions, "TALVO_LOG_TO_FILE|");
    Sens::SensorObjStatus status = VelkSensKit::statusRecord("bld_inlet_temp_1", 1);
    status.sensor_type = 7;
    std::strcpy(status.status_desc, "Good");
    Sens::SensorObjMeasurement m = VelkSensKit::measureRecord("bld_inlet_temp_1", 30);
    m.sensor_type = 1;
    m.unit = 2;
    std::strcpy(m.value_desc, "temperature");
    std::strcpy(m.cur_action, "TALVO_ALARM_CRITICAL|");
    m.timestamp = 0x01020304;
    Sens::SensorDataCollection& d = fakeSensors().sensorData;
    d.infos = {info};
    d.limits = {limit};
    d.statuses = {status};
    d.measurements = {m};
    ASSERT_EQ(0, Velk::updateSensorTbls());

    auto bytesOf = [](auto const& rec) {
        unsigned char const* p = reinterpret_cast<unsigned char const*>(&rec);
        return std::vector<unsigned char>(p, p + sizeof rec);
    };
    EXPECT_EQ(bytesOf(info), readVelkTable("sensor_info_stat").rows.at(0).bytes);
    EXPECT_EQ(bytesOf(limit), readVelkTable("sensor_limit_table").rows.at(0).bytes);
    EXPECT_EQ(bytesOf(status), readVelkTable("sensor_status_table").rows.at(0).bytes);
    EXPECT_EQ(bytesOf(m), readVelkTable("sensor_measurement_table").rows.at(0).bytes);
    HalTest::VelkRow mrow = readVelkTable("sensor_measurement_table").rows.at(0);
    EXPECT_EQ("TALVO_ALARM_CRITICAL|", mrow.at("cur_action"));
    EXPECT_EQ("16909060", mrow.at("timestamp"));
}

// An override of one object's status shows after every update; the
// object's measurement and limit rows keep the reported values.
TEST_F(VelkSensTbls, StatusOverrideOfOneObject) {
    Sens::SensorDataCollection& d = fakeSensors().sensorData;
    d.limits = {VelkSensKit::limitRecord("fan_1", 900), VelkSensKit::limitRecord("fan_2", 900)};
    d.statuses = {VelkSensKit::statusRecord("fan_1", 1), VelkSensKit::statusRecord("fan_2", 1)};
    d.measurements = {VelkSensKit::measureRecord("fan_1", 4000), VelkSensKit::measureRecord("fan_2", 4100)};
    VelkSensKit::useOverrides(root, "sensor_status_table.fan_2.status=2\n");
    for (uint32_t reported : {1u, 0u}) {
        d.statuses[1].status = reported;
        d.statuses[0].status = reported;
        ASSERT_EQ(0, Velk::updateSensorTbls());
        HalTest::VelkTable st = readVelkTable("sensor_status_table");
        EXPECT_EQ(std::to_string(reported), st.rows.at(0).at("status"));
        EXPECT_EQ("2", st.rows.at(1).at("status"));
        EXPECT_EQ("4100", readVelkTable("sensor_measurement_table").rows.at(1).at("value"));
        EXPECT_EQ("900", readVelkTable("sensor_limit_table").rows.at(1).at("limit_value"));
    }
}

// A table holds 200 rows, the limit table 400: a count past that fails the
// build, which leaves nothing behind and is tried again by the next update.
TEST_F(VelkSensTbls, RowCapacities) {
    struct {
        int infos, limits, statuses, measurements;
        std::vector<std::string> lines;  // empty: the build succeeds
    } const cases[] = {
        {200, 400, 200, 200, {}},
        {201,
         0,
         0,
         0,
         {"012a0003:3: Velk::initSensRows: row exceeds max, max 200, rows 201",
          "012a0003:3: HalVelk::initSensorTbls: sensor_info_table row create failure", kSensTblsInitFailed}},
        {0,
         401,
         0,
         0,
         {"012a0003:3: Velk::initSensRows: row exceeds max, max 400, rows 401",
          "012a0003:3: HalVelk::initSensorTbls:                       sensor_limit_table row create failure",
          kSensTblsInitFailed}},
        {1,
         1,
         201,
         0,
         {"012a0003:3: Velk::initSensRows: row exceeds max, max 200, rows 201",
          "012a0003:3: HalVelk::initSensorTbls:                       sensor_status_table row create failure",
          kSensTblsInitFailed}},
        {0,
         0,
         0,
         201,
         {"012a0003:3: Velk::initSensRows: row exceeds max, max 200, rows 201",
          "012a0003:3: HalVelk::initSensorTbls:                       sensor_measurement_table row create "
          "failure",
          kSensTblsInitFailed}},
    };
    for (auto const& c : cases) {
        startOver();
        Sens::SensorDataCollection& d = fakeSensors().sensorData;
        d.infos = objRecords<Sens::SensorObjInfo>(c.infos, "i");
        d.limits = objRecords<Sens::SensorObjLimit>(c.limits, "l");
        d.statuses = objRecords<Sens::SensorObjStatus>(c.statuses, "s");
        d.measurements = objRecords<Sens::SensorObjMeasurement>(c.measurements, "m");
        std::string which = std::to_string(c.infos) + "/" + std::to_string(c.limits) + "/" +
                            std::to_string(c.statuses) + "/" + std::to_string(c.measurements);
        if (c.lines.empty()) {
            ASSERT_EQ(0, Velk::updateSensorTbls()) << which;
            EXPECT_EQ(400u, readVelkTable("sensor_limit_table").rows.size());
            EXPECT_EQ(200u, readVelkTable("sensor_measurement_table").rows.size());
            continue;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            log.clear();
            EXPECT_EQ(-1, Velk::updateSensorTbls()) << which;
            EXPECT_EQ(c.lines, log.messages()) << which;
            EXPECT_FALSE(exists(file())) << which;
            EXPECT_FALSE(exists(privateFile("hal_sens_tbls"))) << which;
        }
    }
}

// A row that cannot be made fails the build with its table's line; nothing
// is published, and the next update builds in full.
TEST_F(VelkSensTbls, ARowThatCannotBeMadeFailsTheBuild) {
    struct {
        int rowsBefore;  // rows made before the failing one
        char const* line;
    } const cases[] = {
        {0, "012a0003:3: HalVelk::initSensorTbls: sensor_info_table row create failure"},
        {2,
         "012a0003:3: HalVelk::initSensorTbls:                       sensor_limit_table row create failure"},
        {4,
         "012a0003:3: HalVelk::initSensorTbls:                       sensor_status_table row create failure"},
        {7,
         "012a0003:3: HalVelk::initSensorTbls:                       sensor_measurement_table row create "
         "failure"},
    };
    for (auto const& c : cases) {
        startOver();
        Sens::SensorDataCollection& d = fakeSensors().sensorData;
        d.infos = objRecords<Sens::SensorObjInfo>(2, "i");
        d.limits = objRecords<Sens::SensorObjLimit>(2, "l");
        d.statuses = objRecords<Sens::SensorObjStatus>(3, "s");
        d.measurements = objRecords<Sens::SensorObjMeasurement>(1, "m");
        velk_test_fail_row_create(c.rowsBefore);
        EXPECT_EQ(-1, Velk::updateSensorTbls()) << c.line;
        EXPECT_EQ((std::vector<std::string>{"012a0003:3: Velk::initSensRows: row create failure", c.line,
                                            kSensTblsInitFailed}),
                  log.messages());
        EXPECT_FALSE(exists(file())) << c.line;
        EXPECT_FALSE(exists(privateFile("hal_sens_tbls"))) << c.line;
        // Nothing of a failed attempt stays mapped.
        int mappings = HalTest::mappingCount();
        velk_test_fail_row_create(c.rowsBefore);
        EXPECT_EQ(-1, Velk::updateSensorTbls()) << c.line;
        EXPECT_EQ(mappings, HalTest::mappingCount()) << c.line;

        ASSERT_EQ(0, Velk::updateSensorTbls()) << c.line;
        EXPECT_EQ(3u, readVelkTable("sensor_status_table").rows.size()) << c.line;
    }
}

// A segment that cannot be created or published fails the update with the
// step's line; the next update tries again.
TEST_F(VelkSensTbls, SegmentStepsThatFail) {
    root.write("/var/velk/private", "not a directory");
    EXPECT_EQ(-1, Velk::updateSensorTbls());
    EXPECT_EQ((std::vector<std::string>{"012a0003:3: HalVelk::initSensorTbls: velk_create error",
                                        kSensTblsInitFailed}),
              log.messages());

    startOver();
    root.write("/var/velk/blade", "not a directory");
    EXPECT_EQ(-1, Velk::updateSensorTbls());
    EXPECT_EQ((std::vector<std::string>{"012a0003:3: HalVelk::initSensor: velk_publish error",
                                        kSensTblsInitFailed}),
              log.messages());
    EXPECT_FALSE(exists(privateFile("hal_sens_tbls")));

    std::filesystem::remove(root.file("/var/velk/blade"));
    EXPECT_EQ(0, Velk::updateSensorTbls());
    EXPECT_TRUE(exists(file()));
}

// Failures of the sensor service are logged by kind ("not supported" once
// per process), the update reports success, the tables keep what they had
// and the lock is free afterwards.
TEST_F(VelkSensTbls, ServiceFailures) {
    fakeSensors().sensorData.statuses = {VelkSensKit::statusRecord("psu_1", 1)};
    ASSERT_EQ(0, Velk::updateSensorTbls());
    fakeSensors().sensorData.statuses[0].status = 0;
    struct {
        Fault fault;
        std::vector<std::string> lines;  // of two updates
    } const cases[] = {
        {Fault::notSupported, {"012a0005:5: velk sensor reporting not supported on this platform."}},
        {Fault::stdError,
         {"012a0005:5: Velk::updateSensorTbls: HAL SenSvc error: lop gone",
          "012a0005:5: Velk::updateSensorTbls: HAL SenSvc error: lop gone"}},
        {Fault::nonStandard,
         {"012a0005:5: Velk::updateSensorTbls: HAL Unknown Exception",
          "012a0005:5: Velk::updateSensorTbls: HAL Unknown Exception"}},
        {Fault::notSupported, {}},
    };
    for (auto const& c : cases) {
        log.clear();
        fakeSensors().faults.set("getSensorData", c.fault, "lop gone");
        EXPECT_EQ(0, Velk::updateSensorTbls());
        EXPECT_EQ(0, Velk::updateSensorTbls());
        EXPECT_EQ(c.lines, log.messages());
        EXPECT_EQ("1", readVelkTable("sensor_status_table").rows.at(0).at("status"));
        EXPECT_TRUE(sensLockFreeForOthers());
    }
}

// The update holds "updateSens" across the service's query; a failure of
// the chassis-statistics test passes to the caller with the lock free.
TEST_F(VelkSensTbls, LockAndOwnerTest) {
    bool held = false;
    fakeSensors().faults.onCall("getSensorData", [&] { held = !sensLockFreeForOthers(); });
    ASSERT_EQ(0, Velk::updateSensorTbls());
    EXPECT_TRUE(held);

    fakePlatform().faults.set("getChassisPrimary", Fault::stdError, "no primary");
    EXPECT_THROW(Velk::updateSensorTbls(), std::runtime_error);
    EXPECT_TRUE(sensLockFreeForOthers());
}

// A blade that is not the chassis primary publishes its own objects only;
// once it becomes the primary the chassis-wide objects join and the tables
// are rebuilt.
TEST_F(VelkSensTbls, ABladeBecomingPrimaryGainsTheChassisObjects) {
    fakePlatform().slot = 2;
    fakePlatform().primary = 1;
    fakeAttrs().attrs["isBladedChassis"] = "true";
    Sens::SensorDataCollection& d = fakeSensors().sensorData;
    d.statuses = {VelkSensKit::statusRecord("bld_temp", 1), VelkSensKit::statusRecord("psu_1", 1)};
    fakeSensors().remoteKeys = {"psu_1"};
    ASSERT_EQ(0, Velk::updateSensorTbls());
    EXPECT_EQ(std::vector<std::string>{"bld_temp"}, keys("sensor_status_table"));

    fakePlatform().primary = 2;
    EXPECT_TRUE(VelkSensKit::replaces(file(), [] { ASSERT_EQ(0, Velk::updateSensorTbls()); }));
    EXPECT_EQ((std::vector<std::string>{"bld_temp", "psu_1"}), keys("sensor_status_table"));
    EXPECT_EQ(1, log.countWith("reinitialize velk sensors (num sensors:2)"));
}

}  // namespace
