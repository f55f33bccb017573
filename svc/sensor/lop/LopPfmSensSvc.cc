/*
 * Turns the LOP sensor objects held in objs into fan, CPU, temperature and supply records. One
 * LopPfmSensRules row per platform chooses the object ids, their counts and the decoding rules.
 * Each query holds objsLock, returns an empty list until collected is set, and skips objects not
 * flagged cached. Each record is copied out of the object's raw bytes. A temperature's high limit
 * comes from the first alarm state in its record; under the Ulvareth rule, an object with no alarm
 * state falls back to its normal state's threshold. GalmuthSensSvc, OstravinSensSvc and
 * UlvarethSensSvc only bind a rules row.
 */
#include "svc/sensor/lop/LopPfmSensSvc.h"

#include <cstring>
#include <mutex>

#include "core/LogDev.h"
#include "svc/sensor/lop/LopSensorHlprs.h"

namespace Hal {

namespace {

const char kSrc[] = "sensor/LopSensSvc";

// Alarm critical, log to file, shut down.
const uint32_t kAlarmBits = 0x1C;
// This limit is reported when no threshold replaces it, including when the alarm begins at state
// 0.
const uint32_t kDefaultHiLimit = 75;

}  // namespace

// clang-format off
// Fields: platform, asks its slot; chassis fans and their count; CPU
// temperature and fan objects, no CPU without its fan; supplies and their
// count; temperature subsystems and their count; power rule, high-limit
// rule, local temperatures flagged 0.
const LopPfmSensRules kGalmuthSensRules = {
    "Galmuth", false,
    {239, 240, 241, 242}, 4,
    303, 240, false,
    {365, 366, 367, 368}, 4,
    {SensorSvc::SUBSYS_BLADE_STATUS, SensorSvc::SUBSYS_PSU, SensorSvc::SUBSYS_CHASSIS, 0}, 3,
    kPwrGalmuth, kHiGalmuth, false};

// The fourth fan id lies beyond the count of 3, so it is never read.
const LopPfmSensRules kOstravinSensRules = {
    "Ostravin", false,
    {239, 240, 241, 0}, 3,
    303, 237, true,
    {369, 370, 382, 383}, 4,
    {SensorSvc::SUBSYS_BLADE_STATUS, SensorSvc::SUBSYS_MEZZ, SensorSvc::SUBSYS_PSU, SensorSvc::SUBSYS_CHASSIS}, 4,
    kPwrOstravin, kHiOstravin, false};

// Only the first two supply ids fall within the supply count.
const LopPfmSensRules kUlvarethSensRules = {
    "Ulvareth", true,
    {7, 8, 9, 10}, 4,
    138, 140, true,
    {97, 132, 0, 0}, 2,
    {SensorSvc::SUBSYS_BLADE_STATUS, SensorSvc::SUBSYS_MEZZ, SensorSvc::SUBSYS_CHASSIS, 0}, 3,
    kPwrOstravin, kHiUlvareth, true};
// clang-format on

const LopPfmSensRules* const kLopPfmSensRules[] = {&kGalmuthSensRules, &kOstravinSensRules,
                                                   &kUlvarethSensRules};
// This is the number of rows in kLopPfmSensRules.
const std::size_t kLopPfmSensRuleCount = sizeof(kLopPfmSensRules) / sizeof(kLopPfmSensRules[0]);

LopPfmSensSvc::LopPfmSensSvc(const LopPfmSensRules& r) : LopSensSvc(r.askSlot), rules(r) {}

LopPfmSensSvc::LopPfmSensSvc(const LopPfmSensRules& r, LopCmdDev& lopDev, SaskelSeepromDev& seepromDev)
    : LopSensSvc(r.askSlot, lopDev, seepromDev), rules(r) {}

LopPfmSensSvc::~LopPfmSensSvc() = default;

// Returns null for an unknown id or an object not yet cached. The pointer refers into objs, so the
// caller holds objsLock while using it.
const LopSensObj* LopPfmSensSvc::available(uint16_t id) const {
    auto it = objs.find(id);
    if (it == objs.end() || (it->second.flags & LopSensObj::cached) == 0) {
        return nullptr;
    }
    return &it->second;
}

void LopPfmSensSvc::getChassisFan(std::vector<FanStatus>& fans) {
    std::lock_guard<DevMutex> g(objsLock);
    std::vector<FanStatus> list;
    if (collected) {
        LopSensorHlprs& hl = LopSensorHlprs::instance();
        for (std::size_t i = 0; i < rules.fanCount; ++i) {
            const LopSensObj* obj = available(rules.fans[i]);
            if (obj == nullptr) {
                continue;
            }
            xFAN_SENSOR_OBJECT rec;
            std::memcpy(&rec, obj->record, sizeof(rec));
            // A normal state beyond the thresholds has none to pass.
            uint8_t normal = hl.getSensorNormalState(obj->id);
            // With normal state 1, the fan must beat Threshold[1]. A normal state outside the
            // table compares against 0.
            uint32_t threshold = normal < kLopThresholds ? rec.Threshold[normal] : 0;
            FanStatus f;
            f.fan_speed = rec.RPM;
            // A fan is good only without the fault flag and with RPM strictly above the threshold;
            // an RPM equal to the threshold reports bad.
            f.status = ((obj->flags & LopSensObj::fanFault) == 0 && rec.RPM > threshold) ? 1 : 0;
            list.push_back(f);
        }
    }
    fans.swap(list);
}

void LopPfmSensSvc::getCpuInfo(std::vector<CpuStatus>& cpus) {
    std::lock_guard<DevMutex> g(objsLock);
    std::vector<CpuStatus> list;
    if (collected) {
        const LopSensObj* temp = available(rules.cpuTemp);
        const LopSensObj* fan = available(rules.cpuFan);
        // A CPU record needs its temperature object, and also its fan object when cpuNeedsFan is
        // set. Without a fan, fan_speed keeps its default.
        if (temp != nullptr && (fan != nullptr || !rules.cpuNeedsFan)) {
            xTEMP_SENSOR_OBJECT t;
            std::memcpy(&t, temp->record, sizeof(t));
            CpuStatus c;
            c.temperature = t.Temperature;
            if (fan != nullptr) {
                xFAN_SENSOR_OBJECT f;
                std::memcpy(&f, fan->record, sizeof(f));
                c.fan_speed = f.RPM;
            }
            list.push_back(c);
        }
    }
    cpus.swap(list);
}

// Returns whether the object is reported, and sets limit when a threshold applies; otherwise limit
// keeps its incoming value.
bool LopPfmSensSvc::hiLimit(const LopSensObj& obj, const xTEMP_SENSOR_OBJECT& rec, uint32_t& limit) const {
    for (uint32_t i = 0; i < kLopStates; ++i) {
        uint32_t word = rec.State[i];
        if (rules.hiRule == kHiGalmuth) {
            LogDev::Ostream log;
            log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
                << "obj id: 0x" << std::hex << obj.id << std::dec << " hi_limit: " << limit << " idx: " << i
                << " u32Actions: 0x" << std::hex << word << std::endl;
            if (word == kLopNoState) {
                LogDev::Ostream log2;
                log2(LOG_LVL_DEBUG, kSrc, __LINE__, true)
                    << "getChassisTemp: no action taken for " << obj.desc << std::endl;
                continue;
            }
        }
        // A state that is unused, or that has none of the alarm bits, is skipped.
        if (word == kLopNoState || (word & kAlarmBits) == 0) {
            continue;
        }
        // The limit is the threshold at which the alarm state begins; an
        // alarm state 0 has none below it and keeps the default.
        if (i > 0) {
            limit = static_cast<uint32_t>(static_cast<int32_t>(rec.Threshold[i - 1]));
        }
        return true;
    }
    LogDev::Ostream log;
    // Under any rule but Ulvareth, an object with no alarm state is dropped from the list.
    if (rules.hiRule != kHiUlvareth) {
        log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
            << "getChassisTemp: no actions for " << obj.desc << " (internal use only)" << std::endl;
        return false;
    }
    log(LOG_LVL_WARNING, kSrc, __LINE__, true)
        << "getChassisTemp: wrong actions for " << obj.desc << std::endl;
    for (uint32_t i = 0; i < kLopStates; ++i) {
        log(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "getChassisTemp: state " << i << ": " << static_cast<int32_t>(rec.State[i]) << std::endl;
    }
    // Ulvareth keeps the object. The limit is the normal state's threshold when that state indexes
    // the table, and otherwise stays at the default.
    uint8_t normal = LopSensorHlprs::instance().getSensorNormalState(obj.id);
    if (normal < kLopThresholds) {
        limit = static_cast<uint32_t>(static_cast<int32_t>(rec.Threshold[normal]));
    }
    return true;
}

void LopPfmSensSvc::getChassisTemp(std::vector<TempStatus>& temps) {
    std::lock_guard<DevMutex> g(objsLock);
    std::vector<TempStatus> list;
    if (collected) {
        for (const auto& kv : objs) {
            const LopSensObj& obj = kv.second;
            if ((obj.flags & LopSensObj::cached) == 0 || obj.type != SENSOR_TEMP) {
                continue;
            }
            bool picked = false;
            // An object is picked when its subsystem matches any of the first tempSubsysCount
            // entries; the trailing 0 in the Galmuth row lies beyond its count.
            for (std::size_t i = 0; i < rules.tempSubsysCount; ++i) {
                picked = picked || obj.subsys == rules.tempSubsys[i];
            }
            if (!picked) {
                continue;
            }
            xTEMP_SENSOR_OBJECT rec;
            std::memcpy(&rec, obj.record, sizeof(rec));
            TempStatus t;
            t.temperature = rec.Temperature;
            // Chassis 0 is reported only under localTempFlag0, and only for objects flagged local.
            t.chassis = (rules.localTempFlag0 && (obj.flags & LopSensObj::local) != 0) ? 0 : 1;
            t.location = obj.desc;
            t.lo_limit = 0;
            t.hi_limit = kDefaultHiLimit;
            // The object is left out when hiLimit returns false.
            if (hiLimit(obj, rec, t.hi_limit)) {
                list.push_back(t);
            }
        }
    }
    temps.swap(list);
}

void LopPfmSensSvc::getChassisPwr(std::vector<PwrStatus>& pwrs) {
    std::lock_guard<DevMutex> g(objsLock);
    std::vector<PwrStatus> list;
    if (collected) {
        for (std::size_t i = 0; i < rules.psuCount; ++i) {
            const LopSensObj* obj = available(rules.psus[i]);
            if (obj == nullptr) {
                continue;
            }
            uint16_t s;
            // The first two record bytes form the status word, in host byte order.
            std::memcpy(&s, obj->record, sizeof(s));
            PwrStatus p;
            p.status = p.input_status = p.output_status = p.fan_status = SENSOR_NOT_PRESENT;
            // Bit 0 marks a present supply. Under the Galmuth rule, the supply is good only with
            // bits 1 and 2 clear, and bit 1 alone sets the fan status: 0x3 reports both bad.
            if ((s & 0x1) != 0 && rules.pwrRule == kPwrGalmuth) {
                p.status = (s & 0x6) == 0 ? SENSOR_GOOD : SENSOR_BAD;
                p.fan_status = (s & 0x2) == 0 ? SENSOR_GOOD : SENSOR_BAD;
            } else if ((s & 0x1) != 0) {
                p.status = (s & 0xE) == 0x6 ? SENSOR_GOOD : SENSOR_BAD;
                p.input_status = (s >> 1) & 0x1;
                p.output_status = (s >> 2) & 0x1;
            }
            // A supply with bit 0 clear is still appended, with every status set to not present.
            list.push_back(p);
        }
    }
    pwrs.swap(list);
}

GalmuthSensSvc::GalmuthSensSvc() : LopPfmSensSvc(kGalmuthSensRules) {}
GalmuthSensSvc::GalmuthSensSvc(LopCmdDev& l, SaskelSeepromDev& s) : LopPfmSensSvc(kGalmuthSensRules, l, s) {}
GalmuthSensSvc::~GalmuthSensSvc() = default;

OstravinSensSvc::OstravinSensSvc() : LopPfmSensSvc(kOstravinSensRules) {}
OstravinSensSvc::OstravinSensSvc(LopCmdDev& l, SaskelSeepromDev& s)
    : LopPfmSensSvc(kOstravinSensRules, l, s) {}
OstravinSensSvc::~OstravinSensSvc() = default;

UlvarethSensSvc::UlvarethSensSvc() : LopPfmSensSvc(kUlvarethSensRules) {}
UlvarethSensSvc::UlvarethSensSvc(LopCmdDev& l, SaskelSeepromDev& s)
    : LopPfmSensSvc(kUlvarethSensRules, l, s) {}
UlvarethSensSvc::~UlvarethSensSvc() = default;

}  // namespace Hal
