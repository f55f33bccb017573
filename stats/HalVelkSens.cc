// The sensor status tables: the CPUs and temperatures of this board, and on
// the system that keeps the chassis statistics the chassis temperatures,
// fans and power supplies, one short-named row each in the segment "hal".
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "stats/HalVelk.h"
#include "stats/HalVelkSens_internal.h"
#include "stats/HalVelk_internal.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sensor/SensorSvc.h"

using VelkImpl::kLogErr;
using VelkImpl::kLogNotice;
using VelkImpl::overrideAs;

// While non-zero, which it is from the start and after resetSensForTest, fans written to the
// chassis fan table show status 3 in place of their reported status.
int chassis_sens_suspended = 1;

// Table handles and per-kind row pointers stay null until initSens builds them; dropSens nulls
// them all again, since they point into the segment it destroys.
__VELKTABLE* Velk::sensor_cpu_stat_table = nullptr;
__VELKTABLE* Velk::sensor_blade_temp_stat_table = nullptr;
__VELKTABLE* Velk::sensor_chassis_temp_stat_table = nullptr;
__VELKTABLE* Velk::sensor_fan_stat_table = nullptr;
__VELKTABLE* Velk::sensor_pwrsup_stat_table = nullptr;
Velk::_cpu_stats_t* Velk::sensor_cpu[Velk::kSensStatusRows] = {};
Velk::_blade_temp_stats_t* Velk::sensor_blade_temp[Velk::kSensStatusRows] = {};
Velk::_chassis_temp_stats_t* Velk::sensor_chassis_temp[Velk::kSensStatusRows] = {};
Velk::_fan_stats_t* Velk::sensor_fan[Velk::kSensStatusRows] = {};
Velk::_pwrsup_stats_t* Velk::sensor_pwrsup[Velk::kSensStatusRows] = {};
// Total sensor count seen at the last build decision; lastSensCounts holds the per-kind counts of
// the last successful build.
int Velk::lastSensorCount = 0;
Velk::SensCounts Velk::lastSensCounts = {};
// Chassis primary slot last seen, starting at 0; a change of it on a bladed chassis can force a
// rebuild.
uint16_t Velk::old_primary = 0;
// Keeps the unsupported-service notice to one per run, until resetSensForTest clears it.
bool Velk::sensUnsupportedLogged = false;

namespace {

// A row's name: readers know the column as 8 bytes, so longer names are
// cut to 7 characters (slot 12's CPU 10 is "12/cpu1").
void putRowName(char (&field)[8], char const* format, unsigned n) {
    // The number is formatted in full into a 32-byte buffer, then putName fits the text to the
    // field: "fan3" is kept whole.
    char text[32];
    std::snprintf(text, sizeof text, format, n);
    VelkImpl::putName(field, sizeof field, text);
}

}  // namespace

// --- Row classes -------------------------------------------------------------
// Each writes a record into its row, then lets the override file replace
// columns of that row, in a fixed order.

struct Velk::CpuRow {
    using Slot = _cpu_stats_t;
    // kMax is each row kind's capacity, kSensStatusRows; slots points at that kind's static
    // row-pointer array.
    static constexpr int kMax = kSensStatusRows;
    Slot** slots;

    // Runs once per row at build time: the name carries the chassis slot when it is non-zero, so
    // index 2 on slot 3 is "3/cpu2" and on slot 0 plain "cpu2".
    void firstValues(int i, uint32_t index) const {
        Slot* row = slots[i];
        uint16_t slot = HalSvcs::platformsvc().getChassisSlotId();
        char text[32];
        if (slot != 0) {
            std::snprintf(text, sizeof text, "%u/cpu%u", static_cast<unsigned>(slot), index);
        } else {
            std::snprintf(text, sizeof text, "cpu%u", index);
        }
        VelkImpl::putName(row->name, sizeof row->name, text);
        row->index = index;
        row->slot = slot;
    }
    // Writes the reported values, then, only if an override file is loaded, looks each column up
    // under cpu_status_stat and the row's name; fan_speed is checked before temperature.
    void updtrow(int i, Hal::SensorSvc::CpuStatus const& rec) const {
        Slot* row = slots[i];
        row->temperature = rec.temperature;
        row->fan_speed = rec.fan_speed;
        if (!VelkImpl::haveOverrides()) {
            return;
        }
        // The name is read back from the row, so a key uses the stored, possibly cut, name, such
        // as "12/cpu1".
        std::string name = VelkImpl::fieldText(row->name, sizeof row->name);
        overrideAs<uint32_t>("cpu_status_stat", name, "fan_speed", row->fan_speed);
        overrideAs<int32_t>("cpu_status_stat", name, "temperature", row->temperature);
    }
};

struct Velk::BladeTempRow {
    using Slot = _blade_temp_stats_t;
    static constexpr int kMax = kSensStatusRows;
    Slot** slots;

    // loc starts as "temp" plus the index and is replaced by the sensor's reported location on
    // every update.
    void firstValues(int i, uint32_t index) const {
        Slot* row = slots[i];
        putRowName(row->name, "temp%u", index);
        row->index = index;
        row->slot = HalSvcs::platformsvc().getChassisSlotId();
        char loc[sizeof row->loc];
        std::snprintf(loc, sizeof loc, "temp%u", index);
        VelkImpl::putName(row->loc, sizeof row->loc, loc);
    }
    void updtrow(int i, Hal::SensorSvc::TempStatus const& rec) const {
        Slot* row = slots[i];
        row->temperature = rec.temperature;
        VelkImpl::putName(row->loc, sizeof row->loc, rec.location.c_str());
        // The limits are stored as int32_t whatever the service's type.
        row->lo_limit = static_cast<int32_t>(rec.lo_limit);
        row->hi_limit = static_cast<int32_t>(rec.hi_limit);
        if (!VelkImpl::haveOverrides()) {
            return;
        }
        std::string name = VelkImpl::fieldText(row->name, sizeof row->name);
        overrideAs<int32_t>("blade_temperature_status_stat", name, "lo_limit", row->lo_limit);
        overrideAs<int32_t>("blade_temperature_status_stat", name, "hi_limit", row->hi_limit);
        // This table's temperature is known to the override file as "temp".
        overrideAs<int32_t>("blade_temperature_status_stat", name, "temp", row->temperature);
    }
};

struct Velk::ChassisTempRow {
    using Slot = _chassis_temp_stats_t;
    static constexpr int kMax = kSensStatusRows;
    Slot** slots;

    // Unlike the blade table, this row records no slot and no initial location.
    void firstValues(int i, uint32_t index) const {
        Slot* row = slots[i];
        putRowName(row->name, "temp%u", index);
        row->index = index;
    }
    // Same columns as BladeTempRow, but its temperature override key is "temperature".
    void updtrow(int i, Hal::SensorSvc::TempStatus const& rec) const {
        Slot* row = slots[i];
        row->temperature = rec.temperature;
        VelkImpl::putName(row->loc, sizeof row->loc, rec.location.c_str());
        row->lo_limit = static_cast<int32_t>(rec.lo_limit);
        row->hi_limit = static_cast<int32_t>(rec.hi_limit);
        if (!VelkImpl::haveOverrides()) {
            return;
        }
        std::string name = VelkImpl::fieldText(row->name, sizeof row->name);
        overrideAs<int32_t>("chassis_temperature_status_stat", name, "lo_limit", row->lo_limit);
        overrideAs<int32_t>("chassis_temperature_status_stat", name, "hi_limit", row->hi_limit);
        overrideAs<int32_t>("chassis_temperature_status_stat", name, "temperature", row->temperature);
    }
};

struct Velk::FanRow {
    using Slot = _fan_stats_t;
    static constexpr int kMax = kSensStatusRows;
    Slot** slots;

    void firstValues(int i, uint32_t index) const {
        Slot* row = slots[i];
        putRowName(row->name, "fan%u", index);
        row->index = index;
    }
    // fan_speed is read from the override as int32_t and status as uint32_t.
    void updtrow(int i, Hal::SensorSvc::FanStatus const& rec) const {
        Slot* row = slots[i];
        row->fan_speed = rec.fan_speed;
        row->status = rec.status;
        if (!VelkImpl::haveOverrides()) {
            return;
        }
        std::string name = VelkImpl::fieldText(row->name, sizeof row->name);
        overrideAs<int32_t>("chassis_fan_status_stat", name, "fan_speed", row->fan_speed);
        overrideAs<uint32_t>("chassis_fan_status_stat", name, "status", row->status);
    }
};

struct Velk::PwrSupsRow {
    using Slot = _pwrsup_stats_t;
    static constexpr int kMax = kSensStatusRows;
    Slot** slots;

    void firstValues(int i, uint32_t index) const {
        Slot* row = slots[i];
        putRowName(row->name, "pwr%u", index);
        row->index = index;
    }
    // Four status words, each open to override in the order status, input, output, fan.
    void updtrow(int i, Hal::SensorSvc::PwrStatus const& rec) const {
        Slot* row = slots[i];
        row->status = rec.status;
        row->input_status = rec.input_status;
        row->output_status = rec.output_status;
        row->fan_status = rec.fan_status;
        if (!VelkImpl::haveOverrides()) {
            return;
        }
        std::string name = VelkImpl::fieldText(row->name, sizeof row->name);
        overrideAs<uint32_t>("chassis_power_supply_status_stat", name, "status", row->status);
        overrideAs<uint32_t>("chassis_power_supply_status_stat", name, "input_status", row->input_status);
        overrideAs<uint32_t>("chassis_power_supply_status_stat", name, "output_status", row->output_status);
        overrideAs<uint32_t>("chassis_power_supply_status_stat", name, "fan_status", row->fan_status);
    }
};

// --- Updates and builds ------------------------------------------------------

int Velk::updateSens() {
    // One update under updateSensLock_: all four lists are read, temperatures split by their
    // chassis flag, the segment rebuilt if the counts or the primary call for it, then rows
    // written. report is taken once, before any reads.
    std::lock_guard<Hal::DevMutex> hold(updateSensLock_);
    int result = 0;
    bool report = ownsChassisStats();
    try {
        Hal::SensorSvc& svc = HalSvcs::senssvc();
        int idx = svc.idxOffset();
        std::vector<Hal::SensorSvc::CpuStatus> cpus;
        std::vector<Hal::SensorSvc::TempStatus> temps;
        std::vector<Hal::SensorSvc::FanStatus> fans;
        std::vector<Hal::SensorSvc::PwrStatus> pwrs;
        svc.getCpuInfo(cpus);
        svc.getChassisTemp(temps);
        svc.getChassisFan(fans);
        svc.getChassisPwr(pwrs);
        std::vector<Hal::SensorSvc::TempStatus> chassisTemps;
        std::vector<Hal::SensorSvc::TempStatus> bladeTemps;
        // Each temperature is moved out of temps into one of the two lists; temps is not read
        // again.
        for (Hal::SensorSvc::TempStatus& t : temps) {
            (t.chassis != 0 ? chassisTemps : bladeTemps).push_back(std::move(t));
        }
        // Order is cpus, chassis temps, blade temps, fans, power supplies, which is initSens's
        // parameter order: 2 CPUs, 3 chassis and 1 blade temperatures, 4 fans and 2 supplies give
        // {2, 3, 1, 4, 2} and a total of 12.
        SensCounts counts = {static_cast<int>(cpus.size()), static_cast<int>(chassisTemps.size()),
                             static_cast<int>(bladeTemps.size()), static_cast<int>(fans.size()),
                             static_cast<int>(pwrs.size())};
        int total = std::accumulate(counts.begin(), counts.end(), 0);
        // The flag is cleared first and set, with lastSensCounts, only after initSens succeeds; a
        // failed build returns its code and the next call builds again.
        if (is_initialization_required(total, counts)) {
            velk_sens_initialized = 0;
            int rc = initSens(idx, counts[0], counts[1], counts[2], counts[3], counts[4]);
            if (rc != 0) {
                VELK_LOG(kLogErr, "Velk::updateSens: Error calling initSens = 0x%x", rc);
                return rc;
            }
            velk_sens_initialized = 1;
            lastSensCounts = counts;
        }
        // CPU and blade temperature rows are written on every board; the chassis-wide kinds only
        // when report is set.
        updtSensRows(CpuRow{sensor_cpu}, cpus.begin(), cpus.end());
        updtSensRows(BladeTempRow{sensor_blade_temp}, bladeTemps.begin(), bladeTemps.end());
        if (report) {
            // A fan reported as status 2 keeps every fan row as it was.
            bool fanFault = false;
            // The scan stops at the first fan with status 2. While chassis_sens_suspended is set,
            // each fan checked before that point becomes status 3; with no status 2 fan that is
            // every fan. Statuses {1, 1} are written as {3, 3}; {1, 2} write no fan row at all.
            for (Hal::SensorSvc::FanStatus& f : fans) {
                if (f.status == 2) {
                    fanFault = true;
                    break;
                }
                if (chassis_sens_suspended != 0) {
                    f.status = 3;
                }
            }
            // Chassis temperatures and power supplies are written whatever the fans report.
            updtSensRows(ChassisTempRow{sensor_chassis_temp}, chassisTemps.begin(), chassisTemps.end());
            if (!fanFault) {
                updtSensRows(FanRow{sensor_fan}, fans.begin(), fans.end());
            }
            updtSensRows(PwrSupsRow{sensor_pwrsup}, pwrs.begin(), pwrs.end());
        }
    } catch (Hal::NoSuchSvcErr const&) {
        if (!sensUnsupportedLogged) {
            sensUnsupportedLogged = true;
            VELK_LOG(kLogNotice, "velk sensor reporting not supported on this platform.");
        }
    } catch (std::exception const& e) {
        VELK_LOG(kLogNotice, "Velk::updateSens: HAL SenSvc error: %s", e.what());
    } catch (...) {
        VELK_LOG(kLogNotice, "Velk::updateSens: HAL Unknown Exception");
    }
    // Only a failed initSens returns non-zero; an exception is logged and gives 0, leaving any
    // rows not yet written as they were.
    return result;
}

// Compares the counts with themselves, so only the total and a change of primary can ask for a
// rebuild.
bool Velk::is_initialization_required(int total) {
    return is_initialization_required(total, lastSensCounts);
}

// First build when nothing is built; otherwise a rebuild when the total or any kind's count
// changed, or, on a bladed chassis, when the primary moved to or from this blade. Every rebuild
// but the first drops the segment here before returning true.
bool Velk::is_initialization_required(int total, SensCounts const& counts) {
    if (velk_sens_initialized == 0) {
        VELK_LOG(kLogNotice, "initialize velk sensors (num sensors:%d)", total);
        lastSensorCount = total;
        return true;
    }
    // Counts that move between kinds with the total unchanged rebuild as
    // well: a kind that grew has too few rows.
    if (total != lastSensorCount || counts != lastSensCounts) {
        dropSens();
        VELK_LOG(kLogNotice, "reinitialize velk sensors (num sensors:%d)", total);
        lastSensorCount = total;
        return true;
    }
    Hal::PlatformAttrSvc& attrSvc = HalSvcs::platformattrsvc();
    // Off a bladed chassis the primary is never read, and old_primary keeps its value.
    if (!attrSvc.isAttrSet(attrSvc.attrList(), "isBladedChassis")) {
        return false;
    }
    Hal::PlatformSvc& pfm = HalSvcs::platformsvc();
    uint16_t primary = pfm.getChassisPrimary();
    // old_primary starts at 0 and the first build does not set it, so on a bladed chassis the next
    // call records the primary, and rebuilds once more if this blade is it.
    if (primary == old_primary) {
        return false;
    }
    uint16_t slot = pfm.getChassisSlotId();
    // This blade was the primary, or has become it: the chassis-wide tables
    // leave or join the segment.
    bool moved = slot == old_primary || slot == primary;
    // This blade in slot 2 with old_primary 1: a primary of 2 rebuilds so the chassis tables join,
    // while a primary of 3 only records 3.
    if (moved) {
        dropSens();
    }
    old_primary = primary;
    return moved;
}

// All five kinds share one segment, created from tables[kCpuStatus].segment. A kind is added only
// with a non-zero count, and the chassis temperatures, fans and supplies only when
// ownsChassisStats holds here, evaluated apart from updateSens. The guard is given every table
// handle and row-pointer array; finish, fed the publish result last, tells it whether the build
// took.
int Velk::initSens(int idxOffset, int cpus, int chassisTemps, int bladeTemps, int fans, int powerSupplies) {
    bool report = ownsChassisStats();
    VelkImpl::SegmentBuild build(velk_sens, sensor_cpu_stat_table, sensor_cpu, kSensStatusRows);
    build.alsoClears(sensor_blade_temp_stat_table, sensor_blade_temp, kSensStatusRows);
    build.alsoClears(sensor_chassis_temp_stat_table, sensor_chassis_temp, kSensStatusRows);
    build.alsoClears(sensor_fan_stat_table, sensor_fan, kSensStatusRows);
    build.alsoClears(sensor_pwrsup_stat_table, sensor_pwrsup, kSensStatusRows);
    int rc = velk_create(&velk_sens, tables[kCpuStatus].segment);
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initSens: velk_create error");
        return build.finish(rc);
    }
    // The service's index offset is handed to every table's row build.
    uint32_t idx = static_cast<uint32_t>(idxOffset);
    if (cpus > 0) {
        rc = addSensTable(velk_sens, kCpuStatus, sensor_cpu_stat_table, CpuRow{sensor_cpu}, cpus, idx,
                          "Velk::initSens: sensor_cpu_stat_table register failure",
                          "Velk::initSens: sensor_cpu_stat_table row create failure");
        if (rc != 0) {
            return build.finish(rc);
        }
    }
    if (bladeTemps > 0) {
        rc =
            addSensTable(velk_sens, kBladeTemp, sensor_blade_temp_stat_table, BladeTempRow{sensor_blade_temp},
                         bladeTemps, idx, "Velk::initSens: sensor_blade_temp_stat_table register failure",
                         "Velk::initSens: sensor_blade_temp_stat_table row create failure");
        if (rc != 0) {
            return build.finish(rc);
        }
    }
    if (chassisTemps > 0 && report) {
        rc = addSensTable(velk_sens, kChassisTemp, sensor_chassis_temp_stat_table,
                          ChassisTempRow{sensor_chassis_temp}, chassisTemps, idx,
                          "Velk::initSens: sensor_chassis_temp_stat_table register failure",
                          "Velk::initSens: sensor_chassis_temp_stat_table row create failure");
        if (rc != 0) {
            return build.finish(rc);
        }
    }
    if (fans > 0 && report) {
        rc = addSensTable(velk_sens, kChassisFan, sensor_fan_stat_table, FanRow{sensor_fan}, fans, idx,
                          "Velk::initSens: sensor_fan_stat_table register failure",
                          "Velk::initSens: sensor_fan_stat_table row create failure");
        if (rc != 0) {
            return build.finish(rc);
        }
    }
    if (powerSupplies > 0 && report) {
        rc = addSensTable(velk_sens, kPowerSupply, sensor_pwrsup_stat_table, PwrSupsRow{sensor_pwrsup},
                          powerSupplies, idx, "Velk::initSens: sensor_pwrsup_stat_table register failure",
                          "Velk::initSens: sensor_pwrsup_stat_table row create failure");
        if (rc != 0) {
            return build.finish(rc);
        }
    }
    rc = velk_publish(velk_sens, "blade");
    if (rc != 0) {
        VELK_LOG(kLogErr, "Velk::initSens: velk_publish error");
    }
    return build.finish(rc);
}

// Destroys the segment, nulls its handle and every table handle and row pointer that points into
// it, and clears velk_sens_initialized so the next updateSens builds again.
void Velk::dropSens() {
    velk_destroy(velk_sens);
    velk_sens = nullptr;
    velk_sens_initialized = 0;
    for (__VELKTABLE** t :
         {&sensor_cpu_stat_table, &sensor_blade_temp_stat_table, &sensor_chassis_temp_stat_table,
          &sensor_fan_stat_table, &sensor_pwrsup_stat_table}) {
        *t = nullptr;
    }
    std::fill(std::begin(sensor_cpu), std::end(sensor_cpu), nullptr);
    std::fill(std::begin(sensor_blade_temp), std::end(sensor_blade_temp), nullptr);
    std::fill(std::begin(sensor_chassis_temp), std::end(sensor_chassis_temp), nullptr);
    std::fill(std::begin(sensor_fan), std::end(sensor_fan), nullptr);
    std::fill(std::begin(sensor_pwrsup), std::end(sensor_pwrsup), nullptr);
}

void Velk::resetSensForTest() {
    // Tables and rows are forgotten with the segments left alone: their
    // handles are released, and their files kept, with every other segment's.
    __VELK* sensTbls = std::exchange(velk_sens_tbls, nullptr);
    __VELK* sens = std::exchange(velk_sens, nullptr);
    dropSensTbls();
    dropSens();
    velk_sens_tbls = sensTbls;
    velk_sens = sens;
    // Every other static goes back to its start value, chassis_sens_suspended included, and the
    // overrides are emptied, so the next updateSens acts as a first call: it builds, and logs the
    // unsupported notice again if the service is missing.
    lastSensTblSizes = {};
    sensTblsUnsupportedLogged = false;
    lastSensorCount = 0;
    lastSensCounts = {};
    old_primary = 0;
    sensUnsupportedLogged = false;
    chassis_sens_suspended = 1;
    VelkImpl::clearOverrides();
}
