/*
 * Helpers shared by the LOP sensor service, kept in one process-wide singleton. Its constructor
 * reads the object dictionary once, keeping a description for each described sensor id, normal
 * state 1 for every volt sensor and a name for each action bit. Sensor reads go through
 * getLopSensorData: it sends a simple get, warns once per object id about coded device errors, and
 * copies the reply into the record type only when the sizes match exactly. The supported-object
 * list is fetched from the chassis controller (only when zrqCount is positive) and from the local
 * LOP, then cached under setLock; any failure clears the cache so the next call asks again. The
 * templates are explicitly instantiated at the end for each record type, together with an
 * operator<< for the six full records.
 */
#include "svc/sensor/lop/LopSensorHlprs.h"

#include <loki/Singleton.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>

#include "core/HalSvcs.h"
#include "core/LogDev.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/sensor/lop/LopObjDict.h"
#include "svc/sensor/lop/LopSensSvc.h"

namespace Hal {

namespace {

const char kSrc[] = "sensor/LopSensorHlprs";

// The holder creates the instance with new on the first Instance() call; under the SingleThreaded
// policy the holder puts no lock around that creation, and the class's own setLock guards only its
// id sets.
typedef Loki::SingletonHolder<LopSensorHlprs, Loki::CreateUsingNew, Loki::DefaultLifetime,
                              Loki::SingleThreaded, Loki::Mutex>
    LopSensorHlprsHolder;

// Object id of the get whose reply lists the supported object ids, used below.
const uint16_t kSupportedObjs = 256;
// Node numbers as in LopSensObj: 0x10 is the first chassis node and 0xFF is the local LOP.
const uint8_t kZrqNode = 0x10;
const uint8_t kLocalNode = 0xFF;

// The daemon's header and the LOP's head in front of a pushed alert's record.
const std::size_t kAlertHead = 18;

// One action bit and its name. The 0x0 entry is never reached through a bit lookup, because
// getSensorStateActions answers a zero mask before it loops.
struct ActionName {
    uint16_t bit;
    const char* name;
};

const ActionName kActionNames[] = {
    {0x0, "NONE"},
    {0x1, "BROADCAST_MSG"},
    {0x2, "TALVO_NOMINAL_CONDITION"},
    {0x4, "TALVO_ALARM_CRITICAL"},
    {0x8, "TALVO_LOG_TO_FILE"},
    {0x10, "TALVO_SHUTDOWN"},
    {0x20, "SYSTEM_FANS_AUTO_FULL"},
    {0x40, "SYSTEM_FANS_AUTO_MED"},
    {0x80, "SYSTEM_FANS_AUTO_LOW"},
    {0x100, "BLADE_POWER_OFF"},
    {0x200, "BLADE_STATUS_LED_RED"},
    {0x400, "BLADE_STATUS_LED_AMBER"},
    {0x800, "BLADE_ALARM_LED_OFF"},
    {0x1000, "BLADE_ALARM_LED_RED"},
    {0x2000, "BLADE_ALARM_LED_AMBER"},
    {0x4000, "BLADE_CPU_FAN_FULL_SPEED"},
    {0x8000, "BLADE_CPU_FAN_MIN_SPEED"},
};

// Kinds that get a dictionary description. sensorKind drops PSU status from these, leaving the
// kinds for which validateSensorObjects requires an object.
bool describedKind(uint32_t kind) {
    switch (kind) {
        case LOP_KIND_FAN:
        case LOP_KIND_VOLT:
        case LOP_KIND_TEMP:
        case LOP_KIND_PSU_STATUS:
        case LOP_KIND_MVOLT:
        case LOP_KIND_MWATT:
        case LOP_KIND_MAMP:
            return true;
        default:
            return false;
    }
}

bool sensorKind(uint32_t kind) {
    return describedKind(kind) && kind != LOP_KIND_PSU_STATUS;
}

// The dictionary's name of a row, bounded by its field.
std::string rowName(const ObjNameIdPair& row) {
    // strnlen stops at the field size, so a name that fills its whole field with no terminator is
    // still read only inside the field.
    return std::string(row.name, strnlen(row.name, sizeof(row.name)));
}

// "zrqCount" of the platform's attributes as a number; absent or not a
// decimal number counts as no chassis controller.
long zrqCount() {
    // Examples: "2" gives 2, while "2x", "" or a missing key give 0. A negative value is returned
    // as parsed, and the caller's test for more than zero treats it as none.
    std::map<std::string, std::string>& attrs = HalSvcs::platformattrsvc().attrList();
    auto it = attrs.find("zrqCount");
    if (it == attrs.end() || it->second.empty()) {
        return 0;
    }
    char* end = nullptr;
    long n = std::strtol(it->second.c_str(), &end, 10);
    return (end != nullptr && *end == '\0') ? n : 0;
}

// Reading, thresholds and hysteresis of the six full records, widened.
template <class T>
struct FullRecord;
// Traits used by printRecord: the label in front of the reading, and the reading widened to
// int32_t.
template <>
struct FullRecord<xTEMP_SENSOR_OBJECT> {
    static constexpr const char* label = " Temperature: ";
    static int32_t reading(const xTEMP_SENSOR_OBJECT& r) { return r.Temperature; }
};
template <>
struct FullRecord<xVOLT_SENSOR_OBJECT> {
    static constexpr const char* label = " Volt: ";
    static int32_t reading(const xVOLT_SENSOR_OBJECT& r) { return r.Volt; }
};
template <>
struct FullRecord<xFAN_SENSOR_OBJECT> {
    static constexpr const char* label = " RPM: ";
    static int32_t reading(const xFAN_SENSOR_OBJECT& r) { return r.RPM; }
};
template <>
struct FullRecord<s32_mVOLT_SENSOR_OBJECT> {
    static constexpr const char* label = " mVolt: ";
    static int32_t reading(const s32_mVOLT_SENSOR_OBJECT& r) { return r.mVolt; }
};
template <>
struct FullRecord<s32_mAMP_SENSOR_OBJECT> {
    static constexpr const char* label = " mAmp: ";
    static int32_t reading(const s32_mAMP_SENSOR_OBJECT& r) { return r.mAmp; }
};
template <>
struct FullRecord<s32_mWATT_SENSOR_OBJECT> {
    static constexpr const char* label = " mWatt: ";
    static int32_t reading(const s32_mWATT_SENSOR_OBJECT& r) { return r.mWatt; }
};

// n counts the state words before the end marker. One fewer thresholds are printed, since
// thresholds separate the states (3 states give 2 thresholds), further capped at kLopThresholds.
// The stream's flags are saved and restored so the caller's formatting is left unchanged.
template <class T>
std::ostream& printRecord(std::ostream& os, const T& rec) {
    std::ios_base::fmtflags saved = os.flags();
    uint32_t n = LopSensorHlprs::instance().getNumActions(&rec.State);
    // Guards n == 0, which would otherwise wrap m to a huge value.
    uint32_t m = n > 0 ? n - 1 : 0;
    os << std::dec << FullRecord<T>::label << FullRecord<T>::reading(rec)
       << " Hysteresis: " << static_cast<int32_t>(rec.Hysteresis)
       << " CurAction: " << static_cast<unsigned int>(rec.CurAction) << std::endl;
    os << " Num_Thresholds: " << m << std::endl;
    for (uint32_t i = 0; i < m && i < kLopThresholds; ++i) {
        os << " Threshold_" << i << ": " << static_cast<int32_t>(rec.Threshold[i]) << std::endl;
    }
    os << " Num_Actions: " << n << std::endl;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t word = rec.State[i];
        os << " State_" << i << ": 0x" << std::hex << word << std::dec << std::endl;
    }
    os.flags(saved);
    return os;
}

}  // namespace

// A status bit raises the alarm when its set state equals alarmWhenSet. So a set fault pin raises
// it, and so does a clear plugged-in or powered-up bit.
const LopBitmaskDesc bladeStatusBits[3] = {
    {0x1, "plugged in", "not plugged in", false},
    {0x2, "fault pin was asserted", "no fault", true},
    {0x4, "powered up", "not powered up", false},
};

LopSensorHlprs::LopSensorHlprs() {
    for (uint32_t i = 0; i < xObjNameIdPairLength; ++i) {
        const ObjNameIdPair& row = xObjNameIdPair[i];
        uint16_t id = static_cast<uint16_t>(row.id);
        // When two dictionary rows share an id, the later row's name overwrites the earlier one.
        if (describedKind(row.kind)) {
            objDescMap[id] = rowName(row);
        }
        if (row.kind == LOP_KIND_VOLT) {
            normStateMap[id] = 1;
        }
    }
    for (const ActionName& a : kActionNames) {
        actionStringMap[a.bit] = a.name;
    }
}

LopSensorHlprs::~LopSensorHlprs() = default;

LopSensorHlprs& LopSensorHlprs::instance() {
    return LopSensorHlprsHolder::Instance();
}

// Indexed by the numeric value of the type; any value past the table gives "unknown".
const char* LopSensorHlprs::getSensorValueDesc(SensorSvc::SENSOR_TYPE type) {
    static const char* const kDesc[] = {"temperature", "speed",   "voltage",  "milli_voltage",
                                        "current",     "pw_watt", "pw_supply"};
    unsigned int t = static_cast<unsigned int>(type);
    return t < sizeof(kDesc) / sizeof(kDesc[0]) ? kDesc[t] : "unknown";
}

uint32_t LopSensorHlprs::getSensorUnit(SensorSvc::SENSOR_TYPE type) {
    static const uint32_t kUnit[] = {0, 1, 3, 3, 4, 5, 6};
    unsigned int t = static_cast<unsigned int>(type);
    return t < sizeof(kUnit) / sizeof(kUnit[0]) ? kUnit[t] : 6;
}

const char* LopSensorHlprs::getSensStatusStr(uint32_t state) {
    static const char* const kText[] = {"Bad", "Good", "Not Present", "Initializing"};
    // Only states 0 to 3 have text; any larger value gives "Unknown".
    return state < sizeof(kText) / sizeof(kText[0]) ? kText[state] : "Unknown";
}

void LopSensorHlprs::getSensorObjDesc(uint16_t objId, std::string& out) const {
    auto it = objDescMap.find(objId);
    out = it != objDescMap.end() ? it->second : std::string();
}

uint8_t LopSensorHlprs::getSensorNormalState(uint16_t objId) const {
    auto it = normStateMap.find(objId);
    return it != normStateMap.end() ? it->second : 0;
}

// out is appended to, not cleared, except when mask is zero. Each known bit adds its name followed
// by "|", so 0x5 appends "BROADCAST_MSG|TALVO_ALARM_CRITICAL|". Bits without a name are only
// logged, with the mask's top four flag bits ORed in.
void LopSensorHlprs::getSensorStateActions(uint32_t mask, std::string& out) const {
    if (mask == 0) {
        out = "NONE";
        return;
    }
    // Bits 28 to 31 are flags of the mask, not actions.
    for (unsigned int b = 0; b < 28; ++b) {
        uint32_t bit = 1u << b;
        if ((mask & bit) == 0) {
            continue;
        }
        // Bits above 0xFFFF cannot be keys of the 16-bit map. They are not truncated, because
        // 0x10000 would otherwise turn into key 0 and be named "NONE".
        auto it = bit <= 0xFFFFu ? actionStringMap.find(static_cast<uint16_t>(bit)) : actionStringMap.end();
        if (it != actionStringMap.end()) {
            out += it->second;
            out += "|";
        } else {
            LogDev::Ostream log;
            log(LOG_LVL_NOTICE, kSrc, __LINE__, true)
                << "getSensorStateActions: unknown action mask bit 0x" << std::hex
                << (bit | (mask & 0xF0000000u)) << std::endl;
        }
    }
}

// Two object ids map to each of slots 1 to 3. Every other id, including 166, gives 0, so callers
// have to tell 166 apart themselves.
uint8_t LopSensorHlprs::slotBase0FromBladeStatusObjId(uint16_t objId) {
    switch (objId) {
        case 133:
        case 167:
            return 1;
        case 134:
        case 168:
            return 2;
        case 135:
        case 169:
            return 3;
        default:
            return 0;
    }
}

// Ids are read as little-endian byte pairs, and a trailing odd byte is ignored. The count returned
// includes ids already in out, and out is not cleared first.
std::size_t LopSensorHlprs::parseSupportedObjIds(const std::vector<unsigned char>& payload,
                                                 std::set<uint16_t>& out) {
    std::size_t n = payload.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        out.insert(static_cast<uint16_t>(payload[2 * i] | (payload[2 * i + 1] << 8)));
    }
    return n;
}

bool LopSensorHlprs::getSupportedSensObjIds(LopCmdDev& dev, std::set<uint16_t>& out) {
    out.clear();
    {
        std::lock_guard<std::mutex> g(setLock);
        // An empty cache means the list was never fetched or the last fetch failed, so both cases
        // ask the devices again.
        if (!supportedObjIds.empty()) {
            out = supportedObjIds;
            return true;
        }
    }
    struct Source {
        uint8_t node;
        const char* got;
        const char* none;
    };
    std::vector<Source> sources;
    if (zrqCount() > 0) {
        sources.push_back({kZrqNode, " supported sensor objects from ZRQ ",
                           " receive 0 supported sensor  objects from ZRQ "});
    }
    sources.push_back({kLocalNode, " supported sensor objects from local blade ",
                       " receive 0 supported sensor objects  from local blade "});
    // The ids of both sources are collected into one set, so the cached list is their union.
    std::set<uint16_t> found;
    try {
        for (const Source& s : sources) {
            // An empty list is an answer here, not a failed exchange: the
            // command is sent as it stands so that no payload reads as none.
            morid::LopUdp get;
            get.action = 1;
            get.obj_id = kSupportedObjs;
            get.slot_id = s.node;
            std::vector<unsigned char> request = get.encode();
            std::vector<unsigned char> reply;
            dev.sendLopCmd(request, reply);
            morid::LopUdp got = morid::LopUdp::decode(reply);
            std::size_t n = parseSupportedObjIds(got.payload, found);
            LogDev::Ostream log;
            // An empty reply from either source fails the whole call and clears the cache, so ids
            // already taken from the chassis controller are dropped.
            if (n == 0) {
                log(LOG_LVL_WARNING, kSrc, __LINE__, true) << s.none << std::endl;
                std::lock_guard<std::mutex> g(setLock);
                supportedObjIds.clear();
                return false;
            }
            log(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "Receive  " << n << s.got << std::endl;
        }
    } catch (const LopDevErr&) {
        std::lock_guard<std::mutex> g(setLock);
        supportedObjIds.clear();
        return false;
    }
    std::lock_guard<std::mutex> g(setLock);
    supportedObjIds = found;
    out = found;
    return true;
}

// Each descriptor adds its text and a comma, and alarm becomes true if any descriptor matches.
// With bladeStatusBits, value 0x5 gives "plugged in,no fault,powered up," with no alarm. Value 0x1
// gives "...,not powered up," with the alarm set.
void LopSensorHlprs::logBitmasks(uint32_t value, const LopBitmaskDesc* descs, uint16_t count, bool& alarm,
                                 std::string& out) {
    std::string text;
    alarm = false;
    for (uint16_t i = 0; i < count; ++i) {
        bool set = (value & descs[i].mask) != 0;
        text += set ? descs[i].setText : descs[i].clearText;
        text += ",";
        if (set == descs[i].alarmWhenSet) {
            alarm = true;
        }
    }
    out = text;
}

bool LopSensorHlprs::bladeStatusAlertText(uint16_t objId, const std::vector<unsigned char>& packet,
                                          std::string& text, bool& alarm) const {
    uint8_t s = slotBase0FromBladeStatusObjId(objId);
    LogDev::Ostream log;
    // Object 166 is accepted with slot 0, which the text below reports as "Blade 1".
    if (s == 0 && objId != 166) {
        log(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "logBladeStatusAlert: invalid alert object received (0x"
                                                 << std::hex << objId << ")" << std::endl;
        return false;
    }
    if (packet.size() < kAlertHead + sizeof(xBLADESTATUS_SENSOR_OBJECT_ALERT)) {
        log(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "logBladeStatusAlert: invalid blade status alert packet size (" << packet.size() << " bytes)"
            << std::endl;
        return false;
    }
    xBLADESTATUS_SENSOR_OBJECT_ALERT rec;
    // The record begins kAlertHead bytes into the datagram. It is copied out with memcpy, so its
    // position in the packet needs no alignment.
    std::memcpy(&rec, packet.data() + kAlertHead, sizeof(rec));
    std::string bits;
    logBitmasks(rec.status, bladeStatusBits, 3, alarm, bits);
    text = "Blade " + std::to_string(s + 1) + " status: " + bits;
    if (alarm) {
        std::string actions;
        getSensorStateActions(rec.actions, actions);
        text += "action:" + actions;
    }
    return true;
}

// Logs the alert text at warning level when the alarm is set and at notice level otherwise. It
// then sends a get for the same object with sub-object 1. Unknown ids and short packets are
// dropped without any read.
void LopSensorHlprs::logBladeStatusAlert(LopCmdDev& dev, uint16_t objId, uint8_t slot,
                                         const std::vector<unsigned char>& packet) {
    std::string text;
    bool alarm = false;
    if (!bladeStatusAlertText(objId, packet, text, alarm)) {
        return;
    }
    {
        LogDev::Ostream log;
        log(alarm ? LOG_LVL_WARNING : LOG_LVL_NOTICE, nullptr, 0, true) << text << std::endl;
    }
    xBLADESTATUS_SENSOR_OBJECT_ALERT back;
    getLopSensorData(dev, back, objId, slot, 1);
}

// Prints each sensor-kind dictionary row that has no object in svc to stdout. Returns true only
// when none are missing; PSU status rows are not required.
bool LopSensorHlprs::validateSensorObjects(LopSensSvc& svc) {
    unsigned int missing = 0;
    for (uint32_t i = 0; i < xObjNameIdPairLength; ++i) {
        const ObjNameIdPair& row = xObjNameIdPair[i];
        if (!sensorKind(row.kind) || svc.sensorObjExisted(static_cast<uint16_t>(row.id))) {
            continue;
        }
        std::printf("Missing sensor dbject (id 0x%x, type 0x%x): %s \n", static_cast<unsigned int>(row.id),
                    static_cast<unsigned int>(row.kind), rowName(row).c_str());
        ++missing;
    }
    std::fflush(stdout);
    return missing == 0;
}

// The status characters are only logged. A reply whose size differs from sizeof(T) leaves rec
// untouched and returns false. A reply of the right size is copied even when the status is
// non-zero, but true is returned only for status 0.
template <class T>
bool LopSensorHlprs::takeLopSensorReply(unsigned char status, const std::vector<unsigned char>& data, T& rec,
                                        uint16_t objId) const {
    LogDev::Ostream log;
    switch (status) {
        case '$':
            log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
                << "getLopSensorData: sensor not monitored by hardware" << std::endl;
            break;
        case '%':
            log(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "getLopSensorData: sensor not ready" << std::endl;
            break;
        case '#':
            log(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "getLopSensorData: sensor read fault" << std::endl;
            break;
        default:
            break;
    }
    if (data.size() != sizeof(T)) {
        log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
            << "getLopSensorData: sensor data reply too short,"
            << " objId: " << std::hex << objId << std::dec << " size: " << data.size() << std::endl;
        return false;
    }
    std::memcpy(&rec, data.data(), sizeof(T));
    return status == 0;
}

template <class T>
bool LopSensorHlprs::getLopSensorData(LopCmdDev& dev, T& rec, uint16_t objId, uint8_t slot, uint8_t subObj) {
    std::vector<unsigned char> data;
    unsigned char status;
    try {
        status = dev.sendLopSimpleGetCmd(objId, data, slot, subObj);
    } catch (const LopDevErr& e) {
        bool report = true;
        // Errors with a non-zero code are warned about only the first time for each object id,
        // since reportedErrObjs is never cleared here. Errors with code 0 are logged every time.
        if (e.getCode() != 0) {
            std::lock_guard<std::mutex> g(setLock);
            report = reportedErrObjs.insert(objId).second;
        }
        if (report) {
            LogDev::Ostream log;
            log(LOG_LVL_WARNING, kSrc, __LINE__, true) << "getLopSensorData: " << e.what() << std::endl;
        }
        return false;
    }
    return takeLopSensorReply(status, data, rec, objId);
}

// If the current state's word has the nominal bit, the result is LIMIT_NOMINAL. Otherwise the
// first nominal state decides. For example, with states {alarm, nominal, alarm} and state 2, the
// first nominal index is 1, so the result is LIMIT_ABOVE; state 0 gives LIMIT_BELOW.
template <class T>
SensorSvc::SENSOR_LIMIT_RANGE LopSensorHlprs::getNominalRange(const std::string& /*name*/, const T& rec,
                                                              uint32_t state) const {
    const uint32_t kNominal = 0x2;
    if (state < kLopStates && (rec.State[state] & kNominal) != 0) {
        return SensorSvc::LIMIT_NOMINAL;
    }
    uint32_t n = getNumActions(&rec.State);
    for (uint32_t i = 0; i < n; ++i) {
        if ((rec.State[i] & kNominal) != 0) {
            return state > i ? SensorSvc::LIMIT_ABOVE : SensorSvc::LIMIT_BELOW;
        }
    }
    return SensorSvc::LIMIT_NO_NOMINAL;
}

// Counts 32-bit state words, in native byte order, up to the end marker or kLopStates. The words
// are read with memcpy because the pointer may be unaligned.
uint32_t LopSensorHlprs::getNumActions(const void* states) const {
    uint32_t n = 0;
    const unsigned char* p = static_cast<const unsigned char*>(states);
    for (; n < kLopStates; ++n) {
        uint32_t word;
        std::memcpy(&word, p + 4 * n, sizeof(word));
        if (word == kLopNoState) {
            break;
        }
    }
    return n;
}

// Explicit instantiations let other files call these templates, but only for the types listed. A
// new record type needs its own line here. Alert and PSU records get only the read pair.
#define HAL_LOP_READ(T)                                                                                   \
    template bool LopSensorHlprs::getLopSensorData<T>(LopCmdDev&, T&, uint16_t, uint8_t, uint8_t);        \
    template bool LopSensorHlprs::takeLopSensorReply<T>(unsigned char, const std::vector<unsigned char>&, \
                                                        T&, uint16_t) const;
// Full records also get getNominalRange and an operator<< that prints through printRecord.
#define HAL_LOP_FULL(T)                                                                                     \
    HAL_LOP_READ(T)                                                                                         \
    template SensorSvc::SENSOR_LIMIT_RANGE LopSensorHlprs::getNominalRange<T>(const std::string&, const T&, \
                                                                              uint32_t) const;              \
    std::ostream& operator<<(std::ostream& os, const T& rec) {                                              \
        return printRecord(os, rec);                                                                        \
    }

HAL_LOP_FULL(xTEMP_SENSOR_OBJECT)
HAL_LOP_FULL(xVOLT_SENSOR_OBJECT)
HAL_LOP_FULL(xFAN_SENSOR_OBJECT)
HAL_LOP_FULL(s32_mVOLT_SENSOR_OBJECT)
HAL_LOP_FULL(s32_mAMP_SENSOR_OBJECT)
HAL_LOP_FULL(s32_mWATT_SENSOR_OBJECT)
HAL_LOP_READ(xTEMP_SENSOR_OBJECT_ALERT)
HAL_LOP_READ(xVOLT_SENSOR_OBJECT_ALERT)
HAL_LOP_READ(xFAN_SENSOR_OBJECT_ALERT)
HAL_LOP_READ(s32_mVOLT_SENSOR_OBJECT_ALERT)
HAL_LOP_READ(s32_mAMP_SENSOR_OBJECT_ALERT)
HAL_LOP_READ(s32_mWATT_SENSOR_OBJECT_ALERT)
HAL_LOP_READ(xPSSTATUS_SENSOR_OBJECT_V2)
HAL_LOP_READ(xPSSTATUS_SENSOR_OBJECT_SPAFFIV_03)
HAL_LOP_READ(xPSSTATUS_SENSOR_OBJECT_SPAFFIV_04)
HAL_LOP_READ(xPSSTATUS_SENSOR_OBJECT_SENSOR_FND_850_DC)
HAL_LOP_READ(xPSSTATUS_SENSOR_OBJECT_ALERT)
HAL_LOP_READ(xBLADESTATUS_SENSOR_OBJECT_ALERT)

#undef HAL_LOP_FULL
#undef HAL_LOP_READ

}  // namespace Hal
