#ifndef HAL_TESTS_HALVELK_VELKSENSKIT_H
#define HAL_TESTS_HALVELK_VELKSENSKIT_H

// What the tests of the sensor tables share: records of the sensor service
// by key or value, the override file, and whether an update replaced a
// segment's file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "VelkKit.h"
#include "stats/HalVelk.h"
#include "svc/sensor/SensorSvc.h"

namespace VelkSensKit {

using Sens = Hal::SensorSvc;

// A zeroed sensor object record of any kind under `key`.
template <class Rec>
Rec objRecord(std::string const& key) {
    Rec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.key, sizeof r.key, "%s", key.c_str());
    return r;
}

inline Sens::SensorObjLimit limitRecord(std::string const& key, int32_t value) {
    Sens::SensorObjLimit r = objRecord<Sens::SensorObjLimit>(key);
    r.limit_value = value;
    return r;
}
inline Sens::SensorObjStatus statusRecord(std::string const& key, uint32_t status) {
    Sens::SensorObjStatus r = objRecord<Sens::SensorObjStatus>(key);
    r.status = status;
    return r;
}
inline Sens::SensorObjMeasurement measureRecord(std::string const& key, int32_t value) {
    Sens::SensorObjMeasurement r = objRecord<Sens::SensorObjMeasurement>(key);
    r.value = value;
    return r;
}

// `n` records of one kind keyed prefix0, prefix1, ...
template <class Rec>
std::vector<Rec> objRecords(int n, std::string const& prefix) {
    std::vector<Rec> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(objRecord<Rec>(prefix + std::to_string(i)));
    }
    return out;
}

inline Sens::TempStatus tempRecord(int32_t temperature, bool chassis, std::string const& location = "",
                                   int32_t lo = 0, int32_t hi = 0) {
    Sens::TempStatus t;
    t.temperature = temperature;
    t.chassis = chassis ? 1 : 0;
    t.location = location;
    t.lo_limit = static_cast<uint32_t>(lo);
    t.hi_limit = static_cast<uint32_t>(hi);
    return t;
}
inline Sens::FanStatus fanRecord(uint32_t status, uint32_t speed) {
    Sens::FanStatus f;
    f.status = status;
    f.fan_speed = speed;
    return f;
}
inline Sens::CpuStatus cpuRecord(int32_t temperature, uint32_t speed) {
    Sens::CpuStatus c;
    c.temperature = temperature;
    c.fan_speed = speed;
    return c;
}
inline Sens::PwrStatus pwrRecord(uint32_t status, uint32_t in, uint32_t out, uint32_t fan) {
    Sens::PwrStatus p;
    p.status = status;
    p.input_status = in;
    p.output_status = out;
    p.fan_status = fan;
    return p;
}

// Writes `words` as the override file of the fixture root and has the
// core read it.
inline void useOverrides(HalTest::FixtureRoot const& root, std::string const& words) {
    root.write("/etc/velk.overrides", words);
    Velk::refreshOverrides(root.file("/etc/velk.overrides"));
}

// Whether `update` replaced the published file at `path` (the file there
// before is gone), rather than rewriting it in place.
inline bool replaces(std::string const& path, std::function<void()> const& update) {
    int fd = open(path.c_str(), O_RDONLY);
    update();
    if (fd < 0) {
        return true;
    }
    struct stat st = {};
    bool gone = fstat(fd, &st) == 0 && st.st_nlink == 0;
    close(fd);
    return gone;
}

// Names of the tables of `names` that a reader finds, blank-separated.
inline std::string tablesFound(std::vector<std::string> const& names) {
    std::string out;
    for (std::string const& n : names) {
        if (HalTest::readVelkTable(n).found) {
            out += out.empty() ? n : " " + n;
        }
    }
    return out;
}

}  // namespace VelkSensKit

#endif
