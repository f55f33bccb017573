// The sensor object tables: every sensor object the sensor service reports,
// with its description, limits, status and measurement, one row per record
// of each kind in the segment "hal_sens_tbls".
#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>

#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "stats/HalVelk.h"
#include "stats/HalVelkSens_internal.h"
#include "stats/HalVelk_internal.h"
#include "svc/sensor/SensorSvc.h"

using VelkImpl::kLogErr;
using VelkImpl::kLogNotice;

// Handles of the four sensor tables. They are null until a build registers them, and dropSensTbls
// or a failed build sets them back to null.
__VELKTABLE* Velk::sensorobj_info_table = nullptr;
__VELKTABLE* Velk::sensorobj_limit_table = nullptr;
__VELKTABLE* Velk::sensorobj_status_table = nullptr;
__VELKTABLE* Velk::sensorobj_measurement_table = nullptr;
// Entry i points at the record of row i in the segment. Entries past the counts of the last build
// stay null, and updtSensRows stops at the first null entry.
Hal::SensorSvc::SensorObjInfo* Velk::sensor_infos[Velk::kSensObjRows] = {};
Hal::SensorSvc::SensorObjLimit* Velk::sensor_limits[Velk::kSensLimitRows] = {};
Hal::SensorSvc::SensorObjStatus* Velk::sensor_status[Velk::kSensObjRows] = {};
Hal::SensorSvc::SensorObjMeasurement* Velk::sensor_measures[Velk::kSensObjRows] = {};
// The record counts the current segment was built with. Each update compares them with the counts
// just read, and an update stores them only after a build succeeds.
Velk::SensTblSizes Velk::lastSensTblSizes = {};
// Set by the first update that finds no sensor service, so that notice is logged once per process.
bool Velk::sensTblsUnsupportedLogged = false;

// Equal when all four counts match; the structs are compared as raw bytes.
bool operator==(Velk::SensTblSizes const& a, Velk::SensTblSizes const& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Reads every sensor record, rebuilds the segment when any count differs from the last build, then
// copies each record into its row. Returns a build's error code, or 0 otherwise, even after a
// service exception.
int Velk::updateSensorTbls() {
    // A rebuild replaces the row pointers that the row writes below use, so two updates must not
    // interleave.
    std::lock_guard<Hal::DevMutex> hold(updateSensLock_);
    int result = 0;
    // A blade that leaves the chassis-wide statistics to the primary still
    // publishes its own objects.
    bool report = ownsChassisStats();
    try {
        Hal::SensorSvc& svc = HalSvcs::senssvc();
        int idx = svc.idxOffset();
        Hal::SensorSvc::SensorDataCollection data;
        // The flag passed is the negation of ownsChassisStats().
        svc.getSensorData(data, !report);
        // The order here is infos, limits, measurements, statuses, but initSensorTbls takes
        // statuses before measurements, so the call below swaps those two.
        SensTblSizes sizes = {
            static_cast<int32_t>(data.infos.size()), static_cast<int32_t>(data.limits.size()),
            static_cast<int32_t>(data.measurements.size()), static_cast<int32_t>(data.statuses.size())};
        // For example, 10 info records last time and 11 now forces a rebuild. With equal counts
        // the existing rows are only rewritten.
        if (!(sizes == lastSensTblSizes) || velk_sens_tbls_initialized == 0) {
            // On the first build there is no segment yet to destroy.
            if (velk_sens_tbls_initialized != 0) {
                VELK_LOG(kLogNotice, "reinitialize velk sensors (num sensors:%d)",
                         sizes.infos + sizes.limits + sizes.measurements + sizes.statuses);
                dropSensTbls();
            }
            // Cleared before building, so a failed build leaves it 0 and the next update tries
            // again.
            velk_sens_tbls_initialized = 0;
            int rc = initSensorTbls(idx, sizes.infos, sizes.limits, sizes.statuses, sizes.measurements);
            if (rc != 0) {
                VELK_LOG(kLogErr,
                         "Velk::updateSensorTbls:                                    Error calling "
                         "initSensorTbls = 0x%x",
                         rc);
                // lastSensTblSizes keeps its old counts, and together with the flag of 0 this
                // makes the next update rebuild.
                return rc;
            }
            velk_sens_tbls_initialized = 1;
            lastSensTblSizes = sizes;
        }
        // A kind whose count was 0 has no rows, so its records are skipped. Records beyond a
        // table's rows are not written either.
        updtSensRows(SensorInfoRow{sensor_infos}, data.infos.begin(), data.infos.end());
        updtSensRows(SensorLimitRow{sensor_limits}, data.limits.begin(), data.limits.end());
        updtSensRows(SensorStatusRow{sensor_status}, data.statuses.begin(), data.statuses.end());
        updtSensRows(SensorMeasureRow{sensor_measures}, data.measurements.begin(), data.measurements.end());
    } catch (Hal::NoSuchSvcErr const&) {
        if (!sensTblsUnsupportedLogged) {
            sensTblsUnsupportedLogged = true;
            VELK_LOG(kLogNotice, "velk sensor reporting not supported on this platform.");
        }
    } catch (std::exception const& e) {
        // Any other error is logged on every update, and the rows keep their previous values.
        VELK_LOG(kLogNotice, "Velk::updateSensorTbls: HAL SenSvc error: %s", e.what());
    } catch (...) {
        VELK_LOG(kLogNotice, "Velk::updateSensorTbls: HAL Unknown Exception");
    }
    return result;
}

// Builds one segment holding a table for each kind with a nonzero count. Until finish(0) runs, the
// guard's destructor destroys the segment and clears all four table handles and row arrays.
int Velk::initSensorTbls(int idxOffset, int infos, int limits, int statuses, int measurements) {
    VelkImpl::SegmentBuild build(velk_sens_tbls, sensorobj_info_table, sensor_infos, kSensObjRows);
    build.alsoClears(sensorobj_limit_table, sensor_limits, kSensLimitRows);
    build.alsoClears(sensorobj_status_table, sensor_status, kSensObjRows);
    build.alsoClears(sensorobj_measurement_table, sensor_measures, kSensObjRows);
    // All four tables share the segment named by the info table's definition.
    int rc = velk_create(&velk_sens_tbls, tables[kSensorInfo].segment);
    if (rc != 0) {
        VELK_LOG(kLogErr, "HalVelk::initSensorTbls: velk_create error");
        return build.finish(rc);
    }
    uint32_t idx = static_cast<uint32_t>(idxOffset);
    // A kind the service does not report has no table at all.
    if (infos > 0) {
        // Registers the table and creates its rows. A count above the table's kMax fails with
        // errno EINVAL before any row is made.
        rc = addSensTable(velk_sens_tbls, kSensorInfo, sensorobj_info_table, SensorInfoRow{sensor_infos},
                          infos, idx, "HalVelk::initSensorTbls: sensor_info_table registeration failure",
                          "HalVelk::initSensorTbls: sensor_info_table row create failure");
        if (rc != 0) {
            // The early return leaves the build uncommitted, so tables already registered go with
            // the destroyed segment.
            return build.finish(rc);
        }
    }
    if (limits > 0) {
        rc = addSensTable(
            velk_sens_tbls, kSensorLimit, sensorobj_limit_table, SensorLimitRow{sensor_limits}, limits, idx,
            "HalVelk::initSensorTbls: sensor_limit_table registeration failure",
            "HalVelk::initSensorTbls:                       sensor_limit_table row create failure");
        if (rc != 0) {
            return build.finish(rc);
        }
    }
    if (statuses > 0) {
        rc = addSensTable(
            velk_sens_tbls, kSensorStatus, sensorobj_status_table, SensorStatusRow{sensor_status}, statuses,
            idx, "HalVelk::initSensorTbls: sensor_status_table registeration failure",
            "HalVelk::initSensorTbls:                       sensor_status_table row create failure");
        if (rc != 0) {
            return build.finish(rc);
        }
    }
    if (measurements > 0) {
        rc = addSensTable(
            velk_sens_tbls, kSensorMeasure, sensorobj_measurement_table, SensorMeasureRow{sensor_measures},
            measurements, idx, "HalVelk::initSensorTbls: sensor_measurement_table registeration failure",
            "HalVelk::initSensorTbls:                       sensor_measurement_table row create failure");
        if (rc != 0) {
            return build.finish(rc);
        }
    }
    // Published only once every reported kind has all its rows.
    rc = velk_publish(velk_sens_tbls, "blade");
    if (rc != 0) {
        VELK_LOG(kLogErr, "HalVelk::initSensor: velk_publish error");
    }
    // A publish error also fails the build, so the whole segment is discarded.
    return build.finish(rc);
}

// Destroys the sensor segment and nulls every handle and row pointer. Otherwise updtSensRows would
// write through pointers into unmapped memory if the rebuild that follows fails.
void Velk::dropSensTbls() {
    velk_destroy(velk_sens_tbls);
    velk_sens_tbls = nullptr;
    velk_sens_tbls_initialized = 0;
    for (__VELKTABLE** t : {&sensorobj_info_table, &sensorobj_limit_table, &sensorobj_status_table,
                            &sensorobj_measurement_table}) {
        *t = nullptr;
    }
    // With the first entry null, updtSensRows writes no row until a build succeeds.
    std::fill(std::begin(sensor_infos), std::end(sensor_infos), nullptr);
    std::fill(std::begin(sensor_limits), std::end(sensor_limits), nullptr);
    std::fill(std::begin(sensor_status), std::end(sensor_status), nullptr);
    std::fill(std::begin(sensor_measures), std::end(sensor_measures), nullptr);
}
