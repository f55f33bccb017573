// The sensor status tables in "hal": CPUs, temperatures, chassis fans and
// power supplies, the chassis-wide ones on the chassis-statistics owner only.
#include <gtest/gtest.h>

#include <cstddef>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "SvcFakes.h"
#include "VelkKit.h"
#include "VelkSensKit.h"
#include "core/HalSvcs.h"
#include "core/NullSensSvc.h"
#include "stats/HalVelk.h"
#include "stats/velk_internal.h"

namespace {

using HalTest::fakeAttrs;
using HalTest::fakePlatform;
using HalTest::fakeSensors;
using HalTest::Fault;
using HalTest::readVelkTable;
using VelkSensKit::cpuRecord;
using VelkSensKit::fanRecord;
using VelkSensKit::pwrRecord;
using VelkSensKit::tempRecord;
using Values = std::map<std::string, std::string>;

std::vector<std::string> const kStatusTables = {"cpu_status_stat", "blade_temperature_status_stat",
                                                "chassis_temperature_status_stat", "chassis_fan_status_stat",
                                                "chassis_power_supply_status_stat"};

class VelkSens : public HalTest::VelkFixture {
protected:
    std::string file() const { return bladeFile("hal"); }
    // One record of every kind: a blade and a chassis temperature.
    static void oneOfEach() {
        HalTest::FakeSensSvc& s = fakeSensors();
        s.cpus = {cpuRecord(50, 3000)};
        s.temps = {tempRecord(40, false, "inlet"), tempRecord(30, true, "front")};
        s.fans = {fanRecord(1, 4000)};
        s.pwrs = {pwrRecord(1, 1, 1, 1)};
    }
    // Row names and indexes of every table found, in row order:
    // "cpu_status_stat: cpu1/1 cpu2/2; ...".
    static std::string rowsByTable() {
        std::string out;
        for (std::string const& table : kStatusTables) {
            HalTest::VelkTable t = readVelkTable(table);
            if (!t.found) {
                continue;
            }
            out += out.empty() ? "" : "; ";
            out += table + ":";
            for (HalTest::VelkRow const& r : t.rows) {
                out += " " + r.at("name") + "/" + r.at("index");
            }
        }
        return out;
    }
};

// The row records of the sensor tables are the rows readers see: each
// column at its field.
TEST_F(VelkSens, RecordsMatchTheirColumns) {
    using Sens = Hal::SensorSvc;
    struct {
        Velk::TableId table;
        char const* column;
        std::size_t offset;
        std::size_t record;
    } const cases[] = {
        {Velk::kSensorLimit, "limit_value", offsetof(Sens::SensorObjLimit, limit_value),
         sizeof(Sens::SensorObjLimit)},
        {Velk::kSensorLimit, "actions", offsetof(Sens::SensorObjLimit, actions),
         sizeof(Sens::SensorObjLimit)},
        {Velk::kSensorStatus, "status", offsetof(Sens::SensorObjStatus, status),
         sizeof(Sens::SensorObjStatus)},
        {Velk::kSensorMeasure, "value", offsetof(Sens::SensorObjMeasurement, value),
         sizeof(Sens::SensorObjMeasurement)},
        {Velk::kCpuStatus, "temperature", offsetof(Velk::_cpu_stats_t, temperature),
         sizeof(Velk::_cpu_stats_t)},
        {Velk::kCpuStatus, "slot", offsetof(Velk::_cpu_stats_t, slot), sizeof(Velk::_cpu_stats_t)},
        {Velk::kBladeTemp, "temperature", offsetof(Velk::_blade_temp_stats_t, temperature),
         sizeof(Velk::_blade_temp_stats_t)},
        {Velk::kBladeTemp, "loc", offsetof(Velk::_blade_temp_stats_t, loc),
         sizeof(Velk::_blade_temp_stats_t)},
        {Velk::kChassisTemp, "hi_limit", offsetof(Velk::_chassis_temp_stats_t, hi_limit),
         sizeof(Velk::_chassis_temp_stats_t)},
        {Velk::kChassisTemp, "loc", offsetof(Velk::_chassis_temp_stats_t, loc),
         sizeof(Velk::_chassis_temp_stats_t)},
        {Velk::kChassisFan, "fan_speed", offsetof(Velk::_fan_stats_t, fan_speed), sizeof(Velk::_fan_stats_t)},
        {Velk::kPowerSupply, "fan_status", offsetof(Velk::_pwrsup_stats_t, fan_status),
         sizeof(Velk::_pwrsup_stats_t)},
    };
    for (auto const& c : cases) {
        Velk::TableDef const& t = Velk::tables[c.table];
        EXPECT_EQ(c.record, t.rowsize) << t.table;
        bool seen = false;
        for (uint32_t i = 0; i < t.ncols; ++i) {
            if (std::string(t.cols[i].name) == c.column) {
                seen = true;
                EXPECT_EQ(c.offset, t.cols[i].offset) << t.table << "." << c.column;
            }
        }
        EXPECT_TRUE(seen) << t.table << "." << c.column;
    }
}

// A single box reports every table: rows named by kind and index, the
// CPU and blade temperature rows with slot 0, the records' values by
// column, and the fans as suspended (status 3) at load. Later updates
// rewrite the rows in place.
TEST_F(VelkSens, SingleBoxPublishesEveryTable) {
    HalTest::FakeSensSvc& s = fakeSensors();
    s.cpus = {cpuRecord(41, 3000), cpuRecord(-2, 3100)};
    s.temps = {tempRecord(40, false, "inlet", -5, 70), tempRecord(30, true, "chassis front", 0, 60)};
    s.fans = {fanRecord(0, 4000), fanRecord(1, 4100)};
    s.pwrs = {pwrRecord(1, 0, 1, 2)};
    ASSERT_EQ(0, Velk::updateSens());
    EXPECT_EQ(std::vector<std::string>{"012a0005:5: initialize velk sensors (num sensors:7)"},
              log.messages());

    std::map<std::string, std::map<std::string, Values>> const want = {
        {"cpu_status_stat",
         {{"cpu1",
           {{"name", "cpu1"}, {"index", "1"}, {"temperature", "41"}, {"fan_speed", "3000"}, {"slot", "0"}}},
          {"cpu2",
           {{"name", "cpu2"}, {"index", "2"}, {"temperature", "-2"}, {"fan_speed", "3100"}, {"slot", "0"}}}}},
        {"blade_temperature_status_stat",
         {{"temp1",
           {{"name", "temp1"},
            {"index", "1"},
            {"lo_limit", "-5"},
            {"temperature", "40"},
            {"hi_limit", "70"},
            {"slot", "0"},
            {"loc", "inlet"}}}}},
        {"chassis_temperature_status_stat",
         {{"temp1",
           {{"name", "temp1"},
            {"index", "1"},
            {"lo_limit", "0"},
            {"temperature", "30"},
            {"hi_limit", "60"},
            {"loc", "chassis front"}}}}},
        {"chassis_fan_status_stat",
         {{"fan1", {{"name", "fan1"}, {"index", "1"}, {"status", "3"}, {"fan_speed", "4000"}}},
          {"fan2", {{"name", "fan2"}, {"index", "2"}, {"status", "3"}, {"fan_speed", "4100"}}}}},
        {"chassis_power_supply_status_stat",
         {{"pwr1",
           {{"name", "pwr1"},
            {"index", "1"},
            {"status", "1"},
            {"input_status", "0"},
            {"output_status", "1"},
            {"fan_status", "2"}}}}},
    };
    for (auto const& table : want) {
        std::map<std::string, Values> got;
        for (auto const& row : readVelkTable(table.first).byName()) {
            got[row.first] = row.second.values;
        }
        EXPECT_EQ(table.second, got) << table.first;
    }

    log.clear();
    s.cpus[1].temperature = 77;
    s.pwrs[0].status = 0;
    EXPECT_FALSE(VelkSensKit::replaces(file(), [] { ASSERT_EQ(0, Velk::updateSens()); }));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ("77", readVelkTable("cpu_status_stat").byName().at("cpu2").at("temperature"));
    EXPECT_EQ("0", readVelkTable("chassis_power_supply_status_stat").rows.at(0).at("status"));
}

// Names carry the index (the service's offset + 1 + i) and, for CPUs on a
// blade, the slot; every name is cut to 7 characters, so some collide.
TEST_F(VelkSens, RowNames) {
    struct {
        uint16_t slot;
        int offset;
        int cpus;
        std::string rows;
    } const cases[] = {
        {0, 0, 2,
         "cpu_status_stat: cpu1/1 cpu2/2; blade_temperature_status_stat: temp1/1; "
         "chassis_temperature_status_stat: temp1/1; chassis_fan_status_stat: fan1/1; "
         "chassis_power_supply_status_stat: pwr1/1"},
        {0, 100, 1,
         "cpu_status_stat: cpu101/101; blade_temperature_status_stat: temp101/101; "
         "chassis_temperature_status_stat: temp101/101; chassis_fan_status_stat: fan101/101; "
         "chassis_power_supply_status_stat: pwr101/101"},
        {12, 0, 10,
         "cpu_status_stat: 12/cpu1/1 12/cpu2/2 12/cpu3/3 12/cpu4/4 12/cpu5/5 12/cpu6/6 12/cpu7/7 12/cpu8/8 "
         "12/cpu9/9 12/cpu1/10; blade_temperature_status_stat: temp1/1; chassis_temperature_status_stat: "
         "temp1/1; "
         "chassis_fan_status_stat: fan1/1; chassis_power_supply_status_stat: pwr1/1"},
        {2, 100, 1,
         "cpu_status_stat: 2/cpu10/101; blade_temperature_status_stat: temp101/101; "
         "chassis_temperature_status_stat: temp101/101; chassis_fan_status_stat: fan101/101; "
         "chassis_power_supply_status_stat: pwr101/101"},
        {0, 999, 1,
         "cpu_status_stat: cpu1000/1000; blade_temperature_status_stat: temp100/1000; "
         "chassis_temperature_status_stat: temp100/1000; chassis_fan_status_stat: fan1000/1000; "
         "chassis_power_supply_status_stat: pwr1000/1000"},
    };
    for (auto const& c : cases) {
        startOver();
        fakePlatform().slot = c.slot;
        fakePlatform().primary = c.slot;
        oneOfEach();
        fakeSensors().cpus.assign(c.cpus, cpuRecord(50, 3000));
        fakeSensors().offset = c.offset;
        ASSERT_EQ(0, Velk::updateSens());
        EXPECT_EQ(c.rows, rowsByTable()) << "slot " << c.slot << " offset " << c.offset;
    }
}

// A blade that is not the chassis primary publishes its CPUs and its own
// temperatures only, with its slot; the chassis tables are not registered.
TEST_F(VelkSens, ABladeThatIsNotPrimary) {
    fakePlatform().slot = 2;
    fakePlatform().primary = 1;
    fakeAttrs().attrs["isBladedChassis"] = "true";
    oneOfEach();
    fakeSensors().cpus.push_back(cpuRecord(51, 3001));
    ASSERT_EQ(0, Velk::updateSens());
    ASSERT_EQ(0, Velk::updateSens());
    EXPECT_EQ("cpu_status_stat: 2/cpu1/1 2/cpu2/2; blade_temperature_status_stat: temp1/1", rowsByTable());
    EXPECT_EQ("2", readVelkTable("cpu_status_stat").rows.at(1).at("slot"));
    EXPECT_EQ("2", readVelkTable("blade_temperature_status_stat").rows.at(0).at("slot"));
    EXPECT_EQ("inlet", readVelkTable("blade_temperature_status_stat").rows.at(0).at("loc"));
}

// Chassis records that meet tables built without them (this system did
// not keep the chassis statistics when "hal" was built, and no rebuild was
// called for since) are written nowhere.
TEST_F(VelkSens, ChassisRecordsWithoutTheirTablesAreWrittenNowhere) {
    fakePlatform().slot = 2;
    fakePlatform().primary = 1;
    fakeAttrs().attrs["isBladedChassis"] = "true";
    oneOfEach();
    ASSERT_EQ(0, Velk::updateSens());
    fakeAttrs().attrs.erase("isBladedChassis");
    ASSERT_TRUE(VelkTestAccess::ownsChassisStats());
    EXPECT_FALSE(VelkSensKit::replaces(file(), [] { ASSERT_EQ(0, Velk::updateSens()); }));
    EXPECT_EQ("cpu_status_stat: 2/cpu1/1; blade_temperature_status_stat: temp1/1", rowsByTable());
}

// Three blades of one chassis, each a process with its own services and
// statistics: when the primary moves from slot 1 to slot 3, blades 1 and 3
// rebuild at their next update (1 drops the chassis tables, 3 gains them)
// and blade 2 only notes the new primary. Blade 1 also rebuilds once at the
// first update that meets the primary.
TEST_F(VelkSens, PrimaryMovingAcrossThreeBlades) {
    auto blade = [](uint16_t slot) {
        return HalTest::inOwnProcess([slot] {
            HalTest::FixtureRoot own;
            Velk::resetForTest();
            HalTest::initFakes();
            fakePlatform().slot = slot;
            fakePlatform().primary = 1;
            fakeAttrs().attrs["isBladedChassis"] = "true";
            oneOfEach();
            std::string hal = own.file("/var/velk/blade/hal");
            std::string out;
            for (uint16_t primary : {1, 1, 3}) {
                fakePlatform().primary = primary;
                bool rebuilt = VelkSensKit::replaces(hal, [&] { out += Velk::updateSens() == 0 ? "" : "!"; });
                int tables = 0;
                for (std::string const& t : kStatusTables) {
                    tables += readVelkTable(t).found ? 1 : 0;
                }
                out += (rebuilt ? "built[" : "kept[") + std::to_string(tables) + "] ";
            }
            Velk::resetForTest();
            return out;
        });
    };
    // Each update: whether it replaced "hal", and how many tables it has.
    EXPECT_EQ("built[5] built[5] built[2] ", blade(1));
    EXPECT_EQ("built[2] kept[2] kept[2] ", blade(2));
    EXPECT_EQ("built[2] kept[2] built[5] ", blade(3));
}

// Any fan record with status 2 leaves the fan rows as they were for that
// update, while the chassis temperature and power-supply rows are written.
TEST_F(VelkSens, AFanWithStatusTwoKeepsTheFanRows) {
    chassis_sens_suspended = 0;
    oneOfEach();
    HalTest::FakeSensSvc& s = fakeSensors();
    s.fans = {fanRecord(0, 100), fanRecord(1, 200)};
    ASSERT_EQ(0, Velk::updateSens());
    s.fans = {fanRecord(1, 300), fanRecord(2, 400)};
    s.temps[1].temperature = 31;
    s.pwrs[0].status = 0;
    ASSERT_EQ(0, Velk::updateSens());
    std::map<std::string, HalTest::VelkRow> fans = readVelkTable("chassis_fan_status_stat").byName();
    EXPECT_EQ("0 100", fans.at("fan1").at("status") + " " + fans.at("fan1").at("fan_speed"));
    EXPECT_EQ("1 200", fans.at("fan2").at("status") + " " + fans.at("fan2").at("fan_speed"));
    EXPECT_EQ("31", readVelkTable("chassis_temperature_status_stat").rows.at(0).at("temperature"));
    EXPECT_EQ("0", readVelkTable("chassis_power_supply_status_stat").rows.at(0).at("status"));
}

// While the host leaves the chassis sensors suspended, every fan row shows
// status 3 with the reported speeds; an override of the status still wins.
TEST_F(VelkSens, SuspendedChassisShowsFanStatusThree) {
    oneOfEach();
    fakeSensors().fans = {fanRecord(0, 100), fanRecord(1, 200)};
    VelkSensKit::useOverrides(root, "chassis_fan_status_stat.fan2.status=1");
    ASSERT_EQ(1, chassis_sens_suspended);
    ASSERT_EQ(0, Velk::updateSens());
    std::map<std::string, HalTest::VelkRow> fans = readVelkTable("chassis_fan_status_stat").byName();
    EXPECT_EQ("3 100", fans.at("fan1").at("status") + " " + fans.at("fan1").at("fan_speed"));
    EXPECT_EQ("1 200", fans.at("fan2").at("status") + " " + fans.at("fan2").at("fan_speed"));
    EXPECT_EQ(0u, fakeSensors().fans[0].status);

    chassis_sens_suspended = 0;
    ASSERT_EQ(0, Velk::updateSens());
    EXPECT_EQ("0", readVelkTable("chassis_fan_status_stat").byName().at("fan1").at("status"));
}

// A location is published cut to 31 characters, and a shorter one leaves
// nothing of the longer one behind.
TEST_F(VelkSens, LocationTexts) {
    fakeSensors().temps = {tempRecord(40, false, std::string(40, 'L'))};
    ASSERT_EQ(0, Velk::updateSens());
    EXPECT_EQ(std::string(31, 'L'), readVelkTable("blade_temperature_status_stat").rows.at(0).at("loc"));

    fakeSensors().temps[0].location = "ab";
    ASSERT_EQ(0, Velk::updateSens());
    HalTest::VelkRow row = readVelkTable("blade_temperature_status_stat").rows.at(0);
    EXPECT_EQ("ab", row.at("loc"));
    for (std::size_t at = 28 + 2; at < 60; ++at) {
        EXPECT_EQ(0, row.bytes.at(at)) << "byte " << at;
    }
}

// Counts that move between kinds rebuild even with the total unchanged, so
// every record has a row: a temperature moving from the chassis list to
// the blade list, a status table's row that would otherwise be missing.
// A changed total rebuilds too, naming the new total.
TEST_F(VelkSens, CountsOfEachKindRebuild) {
    oneOfEach();
    ASSERT_EQ(0, Velk::updateSens());
    log.clear();
    fakeSensors().temps[1].chassis = 0;
    fakeSensors().temps[1].temperature = 35;
    EXPECT_TRUE(VelkSensKit::replaces(file(), [] { ASSERT_EQ(0, Velk::updateSens()); }));
    EXPECT_EQ(std::vector<std::string>{"012a0005:5: reinitialize velk sensors (num sensors:5)"},
              log.messages());
    std::map<std::string, HalTest::VelkRow> temps = readVelkTable("blade_temperature_status_stat").byName();
    EXPECT_EQ("40", temps.at("temp1").at("temperature"));
    EXPECT_EQ("35", temps.at("temp2").at("temperature"));
    EXPECT_FALSE(readVelkTable("chassis_temperature_status_stat").found);

    log.clear();
    fakeSensors().cpus.push_back(cpuRecord(60, 0));
    EXPECT_TRUE(VelkSensKit::replaces(file(), [] { ASSERT_EQ(0, Velk::updateSens()); }));
    EXPECT_EQ(std::vector<std::string>{"012a0005:5: reinitialize velk sensors (num sensors:6)"},
              log.messages());
    EXPECT_EQ(2u, readVelkTable("cpu_status_stat").rows.size());
}

// A failed build of any table leaves no segment behind, reports the
// failure, and the next update builds in full.
TEST_F(VelkSens, BuildFailures) {
    std::string const initFailed = "012a0003:3: Velk::updateSens: Error calling initSens = 0xffffffff";
    std::string const initialize = "012a0005:5: initialize velk sensors (num sensors:5)";
    std::string const rowFailed = "012a0003:3: Velk::initSensRows: row create failure";
    struct {
        int rowsBefore;
        char const* table;
    } const rowCases[] = {
        {0, "sensor_cpu_stat_table"},          {1, "sensor_blade_temp_stat_table"},
        {2, "sensor_chassis_temp_stat_table"}, {3, "sensor_fan_stat_table"},
        {4, "sensor_pwrsup_stat_table"},
    };
    for (auto const& c : rowCases) {
        startOver();
        oneOfEach();
        velk_test_fail_row_create(c.rowsBefore);
        EXPECT_EQ(-1, Velk::updateSens()) << c.table;
        EXPECT_EQ(
            (std::vector<std::string>{
                initialize, rowFailed,
                std::string("012a0003:3: Velk::initSens: ") + c.table + " row create failure", initFailed}),
            log.messages());
        EXPECT_FALSE(exists(file())) << c.table;
        EXPECT_FALSE(exists(privateFile("hal"))) << c.table;
        log.clear();
        EXPECT_EQ(0, Velk::updateSens()) << c.table;
        EXPECT_EQ(std::vector<std::string>{initialize}, log.messages());
        EXPECT_EQ(1u, readVelkTable("chassis_power_supply_status_stat").rows.size()) << c.table;
    }

    startOver();
    oneOfEach();
    fakeSensors().cpus.assign(401, cpuRecord(1, 1));
    EXPECT_EQ(-1, Velk::updateSens());
    EXPECT_EQ((std::vector<std::string>{
                  "012a0005:5: initialize velk sensors (num sensors:405)",
                  "012a0003:3: Velk::initSensRows: row exceeds max, max 400, rows 401",
                  "012a0003:3: Velk::initSens: sensor_cpu_stat_table row create failure", initFailed}),
              log.messages());
    fakeSensors().cpus.resize(400);
    EXPECT_EQ(0, Velk::updateSens());
    EXPECT_EQ(400u, readVelkTable("cpu_status_stat").rows.size());

    startOver();
    oneOfEach();
    root.write("/var/velk/private", "not a directory");
    EXPECT_EQ(-1, Velk::updateSens());
    EXPECT_EQ(
        (std::vector<std::string>{initialize, "012a0003:3: Velk::initSens: velk_create error", initFailed}),
        log.messages());

    // The platform service failing on the CPU row's slot (its third slot
    // query: the update's owner test, the build's, then the row).
    startOver();
    oneOfEach();
    fakePlatform().slot = 4;
    fakePlatform().primary = 4;
    int slotCalls = 0;
    fakePlatform().faults.onCall("getChassisSlotId", [&] {
        if (++slotCalls == 3) {
            throw std::runtime_error("no slot");
        }
    });
    EXPECT_EQ(0, Velk::updateSens());
    EXPECT_EQ(
        (std::vector<std::string>{initialize, "012a0005:5: Velk::updateSens: HAL SenSvc error: no slot"}),
        log.messages());
    EXPECT_FALSE(exists(file()));
    EXPECT_FALSE(exists(privateFile("hal")));
    log.clear();
    EXPECT_EQ(0, Velk::updateSens());
    EXPECT_EQ(std::vector<std::string>{initialize}, log.messages());
    EXPECT_EQ("4/cpu1", readVelkTable("cpu_status_stat").rows.at(0).at("name"));
}

// A null sensor service: the notice on the first update only, and no
// segment. Other failures are logged each time, the rows keep their values
// and the lock, held across the queries, is free afterwards.
TEST_F(VelkSens, ServiceFailures) {
    HalTest::resetAll();
    HalTest::config().fakes = true;
    HalTest::config().sensor = [] { return new Hal::NullSensSvc; };
    HalSvcs::initAll(HalTest::kTestKey);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, Velk::updateSens());
    }
    EXPECT_EQ(std::vector<std::string>{"012a0005:5: velk sensor reporting not supported on this platform."},
              log.messages());
    EXPECT_FALSE(exists(file()));

    startOver();
    oneOfEach();
    auto lockFree = [] {
        return std::async(std::launch::async,
                          [] {
                              bool got = VelkTestAccess::sensLock().try_lock();
                              if (got) {
                                  VelkTestAccess::sensLock().unlock();
                              }
                              return got;
                          })
            .get();
    };
    bool heldInQuery = false;
    fakeSensors().faults.onCall("getChassisPwr", [&] { heldInQuery = !lockFree(); });
    ASSERT_EQ(0, Velk::updateSens());
    EXPECT_TRUE(heldInQuery);
    fakeSensors().cpus[0].temperature = 99;
    struct {
        Fault fault;
        char const* line;
    } const cases[] = {
        {Fault::stdError, "012a0005:5: Velk::updateSens: HAL SenSvc error: fan bus"},
        {Fault::nonStandard, "012a0005:5: Velk::updateSens: HAL Unknown Exception"},
    };
    for (auto const& c : cases) {
        log.clear();
        fakeSensors().faults.set("getChassisFan", c.fault, "fan bus");
        EXPECT_EQ(0, Velk::updateSens());
        EXPECT_EQ(0, Velk::updateSens());
        EXPECT_EQ((std::vector<std::string>{c.line, c.line}), log.messages());
        EXPECT_EQ("50", readVelkTable("cpu_status_stat").rows.at(0).at("temperature"));
        EXPECT_TRUE(lockFree());
    }
}

}  // namespace
