// Alerts the lights-out processor pushes, and the pruning of the objects it
// does not support.
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>

#include "base/TimeSource.h"
#include "core/LogDev.h"
#include "svc/sensor/lop/LopSensSvc.h"
#include "svc/sensor/lop/LopSensorHlprs.h"

namespace Hal {

namespace {

const char kSrc[] = "sensor/LopSensSvc";

// Daemon header (8) and LOP head (10) in front of the alert record.
const std::size_t kHead = 18;
// Offsets into the packet: the object id is a little-endian word at bytes 9 and 10, and the origin
// byte is at 12, both inside the 18-byte head.
const std::size_t kObjAt = 9;
const std::size_t kOriginAt = 12;
// An origin of 0xFF marks a local alert. Any other origin is a zero-based blade slot, which is
// compared with slotId as origin + 1.
const uint8_t kLocalOrigin = 0xFF;

// Bits of an alert's state or action word. psuAlert rebuilds nominal, alarm and changed from the
// supply's summary.
const uint32_t kNominal = 0x2;
const uint32_t kAlarm = 0x4;
const uint32_t kChanged = 0x8;
const uint32_t kUnused = 0x01000000;

const unsigned int kPruneTries = 3;

// The alert record of a type: its size, reading width and unit text.
struct AlertShape {
    std::size_t size;
    std::size_t readingSize;
    bool signedReading;
    const char* unit;
};

// Indexed by the object's type, so its seven entries must follow the type enum from its first
// value through SENSOR_PSU_STATE. Each size is that type's alert record size, which is the number
// of bytes processSensorAlert requires after the head.
const AlertShape kShapes[] = {
    {5, 1, true, "C"},  {6, 2, false, "rpm"}, {6, 2, false, "mV"}, {8, 4, true, "mV"},
    {8, 4, true, "mA"}, {8, 4, true, "mW"},   {8, 2, false, ""},
};

// Assembling the value byte by byte reads unaligned packet bytes and does not depend on host
// order; bytes 0x34 0x12 give 0x1234.
uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One-byte readings are sign-extended (0xF6 gives -10), two-byte readings are unsigned (0xFFF6
// gives 65526), and four-byte readings are reinterpreted as signed.
int32_t readingOf(const AlertShape& shape, const unsigned char* p) {
    switch (shape.readingSize) {
        case 1:
            return static_cast<int8_t>(p[0]);
        case 2:
            return le16(p);
        default:
            return static_cast<int32_t>(le32(p));
    }
}

// The supply a status object belongs to, as its alert lines name it.
unsigned int psuNumber(uint16_t id) {
    // Ids in neither list give 0, which the alert line prints as supply 0.
    switch (id) {
        case 97:
        case 365:
        case 367:
        case 369:
        case 382:
            return 1;
        case 132:
        case 366:
        case 368:
        case 370:
        case 383:
            return 2;
        default:
            return 0;
    }
}

// The id's text from the helper's dictionary, used as the head of the alert messages built here.
std::string dictDesc(uint16_t id) {
    std::string d;
    LopSensorHlprs::instance().getSensorObjDesc(id, d);
    return d;
}

// The name without the blade's slot prefix ("12/"), whatever its length.
std::string withoutSlot(const std::string& name) {
    // Only the first slash splits: "12/psu/a" gives "psu/a", and a name with no slash is returned
    // whole.
    std::size_t slash = name.find('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Reads the object's alert record once; the answer is not used.
template <class T>
void readBack(LopCmdDev& lop, const LopSensObj& obj) {
    T rec;
    std::memset(&rec, 0, sizeof(rec));
    LopSensorHlprs::instance().getLopSensorData(lop, rec, obj.id, obj.node, 1);
}

}  // namespace

void LopSensSvc::logReceived(uint16_t id, uint8_t origin) {
    LogDev::Ostream log;
    log(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "Received Sensor Alert: sensor id 0x" << std::hex << id
                                             << " slot 0x" << static_cast<unsigned int>(origin) << std::endl;
}

// Handles alerts of the six measurement types. The payload holds the reading first and the 32-bit
// state word right after it. The result is whether any of the state's low eight bits is set, and
// alertMsg is written only for a state that is nonzero and not unused.
bool LopSensSvc::measurementAlert(LopSensObj& obj, const unsigned char* payload, uint8_t origin,
                                  std::string& alertMsg) {
    LopSensorHlprs& hl = LopSensorHlprs::instance();
    // The caller passes only types below SENSOR_PSU_STATE, so this index is in range.
    const AlertShape& shape = kShapes[obj.type];
    // The state sits at payload + 1 for a temperature, + 2 for a fan or voltage, and + 4 for the
    // 32-bit types.
    uint32_t state = le32(payload + shape.readingSize);
    std::string text;
    if (state != 0 && (state & kUnused) == 0) {
        std::ostringstream os;
        os << "Alert from sensor " << obj.name << ": current reading " << readingOf(shape, payload) << " ("
           << shape.unit << ")"
           << ", new actions: ";
        std::string actions;
        hl.getSensorStateActions(state, actions);
        text = os.str() + actions;
        alertMsg = dictDesc(obj.id);
        // Fan goodness compares the cached record's RPM, not the alert's reading, with the
        // threshold at the normal state's index. An index of 6 or more gives threshold 0, so any
        // nonzero speed is Good. Example: normal 1, Threshold[1] 800 and cached RPM 1200 give
        // Good.
        if (obj.type == SENSOR_FAN) {
            xFAN_SENSOR_OBJECT rec;
            std::memcpy(&rec, obj.record, sizeof(rec));
            uint8_t normal = hl.getSensorNormalState(obj.id);
            uint32_t threshold = normal < kLopThresholds ? rec.Threshold[normal] : 0;
            alertMsg += ": ";
            alertMsg += LopSensorHlprs::getSensStatusStr(rec.RPM > threshold ? SENSOR_GOOD : SENSOR_BAD);
        }
    }
    // The alert record is read back after the text is built, whatever the state.
    switch (obj.type) {
        case SENSOR_TEMP:
            readBack<xTEMP_SENSOR_OBJECT_ALERT>(lop, obj);
            break;
        case SENSOR_FAN:
            readBack<xFAN_SENSOR_OBJECT_ALERT>(lop, obj);
            break;
        case SENSOR_VOLTAGE:
            readBack<xVOLT_SENSOR_OBJECT_ALERT>(lop, obj);
            break;
        case SENSOR_MILLIVOLT:
            readBack<s32_mVOLT_SENSOR_OBJECT_ALERT>(lop, obj);
            break;
        case SENSOR_CURRENT:
            readBack<s32_mAMP_SENSOR_OBJECT_ALERT>(lop, obj);
            break;
        default:
            readBack<s32_mWATT_SENSOR_OBJECT_ALERT>(lop, obj);
            break;
    }
    // Nominal and unused states are not logged. A state of 0 passes this test but has no text, so
    // only the received line appears.
    if ((state & (kNominal | kUnused)) == 0) {
        logReceived(obj.id, origin);
        if (!text.empty()) {
            LogDev::Ostream log;
            log(LOG_LVL_INFO, kSrc, __LINE__, true) << text << std::endl;
        }
    }
    // Example: state 0x01000000 returns false, and state 0x2 returns true although nothing was
    // logged.
    return (state & 0xFF) != 0;
}

// The payload holds the status word at 0, the pin word at 2 and the action word at 4. With action
// 0 or the unused bit set, mask stays equal to the action and the cached record is untouched.
bool LopSensSvc::psuAlert(LopSensObj& obj, const unsigned char* payload, uint8_t origin,
                          std::string& alertMsg) {
    LopSensorHlprs& hl = LopSensorHlprs::instance();
    uint16_t status = le16(payload);
    uint16_t pin = le16(payload + 2);
    uint32_t action = le32(payload + 4);
    uint32_t mask = action;
    std::string text;
    if (action != 0 && (action & kUnused) == 0) {
        {
            LogDev::Ostream log;
            log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
                << "Power Supply " << psuNumber(obj.id) << " alert"
                << " local:" << ((obj.flags & LopSensObj::local) != 0 ? 1 : 0) << " status:0x" << std::hex
                << status << " pin:0x" << pin << " action:0x" << action << std::endl;
        }
        uint16_t old;
        // The cached record's first word is the status from the last read or alert. Comparing
        // summaries rather than words sets the changed bit only when good, bad or not present
        // differs. Example: old 7 (good) and new 5 (bad) set bit 0x8 and the alarm bit, clear
        // nominal, and draw ".D.P".
        std::memcpy(&old, obj.record, sizeof(old));
        PwrStatus now, before;
        getPwrState(status, now);
        getPwrState(old, before);
        if (now.status != before.status) {
            mask |= kChanged;
        } else {
            mask &= ~kChanged;
        }
        if (now.status == SENSOR_GOOD) {
            mask = (mask | kNominal) & ~kAlarm;
        } else {
            mask = (mask | kAlarm) & ~kNominal;
        }
        std::string picture, actions;
        getPwrDesc(status, picture);
        hl.getSensorStateActions(mask, actions);
        std::ostringstream os;
        os << "Alert from sensor " << obj.name << ": current reading " << status << " (" << picture << ")"
           << ", new actions: " << actions;
        text = os.str();
        alertMsg = dictDesc(obj.id) + ": " + LopSensorHlprs::getSensStatusStr(now.status);
        // The status word and the first word of each signal entry.
        std::memcpy(obj.record, &status, sizeof(status));
        // Offsets 3 + 12k follow the packed V2 layout: a 2-byte status, 1 unused byte, then
        // 12-byte signal entries.
        for (unsigned int k = 0; k < 4; ++k) {
            uint16_t level = (status >> k) & 0x1;
            std::memcpy(obj.record + 3 + 12 * k, &level, sizeof(level));
        }
    }
    // Read back on every alert, including those whose action word was ignored.
    readBack<xPSSTATUS_SENSOR_OBJECT_ALERT>(lop, obj);
    if ((mask & (kNominal | kUnused)) == 0) {
        logReceived(obj.id, origin);
        if (!text.empty()) {
            LogDev::Ostream log;
            log(LOG_LVL_INFO, kSrc, __LINE__, true) << text << std::endl;
        }
    }
    return (mask & 0xFF) != 0;
}

void LopSensSvc::fanTrayAlert(LopSensObj& obj, const unsigned char* payload, uint8_t origin,
                              std::string& alertMsg) {
    // Presence is kept in the device's zrq flags, so only a change of state logs, and only a
    // removal zeroes the cached chassis fan speeds. A repeated alert of the same state changes
    // nothing but the debug line and alertMsg.
    bool good = le16(payload) != 0;
    if (!good && lop.zrqPresent.load() != 0) {
        {
            LogDev::Ostream log;
            log(LOG_LVL_EMERG, nullptr, 0, true) << "Chassis fan tray REMOVED" << std::endl;
        }
        flushFanSensorData();
        lop.zrqPresent.store(0);
        lop.zrqRemoved.store(1);
    } else if (good && lop.zrqPresent.load() == 0) {
        {
            LogDev::Ostream log;
            log(LOG_LVL_NOTICE, nullptr, 0, true) << "Chassis fan tray inserted" << std::endl;
        }
        lop.zrqPresent.store(1);
        lop.zrqRemoved.store(0);
    }
    {
        LogDev::Ostream log;
        log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
            << "Received Sensor Alert (fantray): obj 0x" << std::hex << obj.id
            << " received - fantray_good = " << (good ? 1 : 0) << std::endl;
    }
    alertMsg = dictDesc(obj.id) + ": " + (good ? "Good" : "Not Present");
    logReceived(obj.id, origin);
}

// Decodes one pushed alert under objsLock: the object id and origin come from the LOP head, and
// the payload starts after the 18-byte head. Only the measurement and supply handlers can return
// true; every other path returns false.
bool LopSensSvc::processSensorAlert(const std::vector<unsigned char>& packet, bool localOnly,
                                    std::string& alertMsg) {
    std::lock_guard<DevMutex> g(objsLock);
    if (packet.size() < kHead) {
        LogDev::Ostream log;
        log(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "processSensorAlert: alert packet too short (" << packet.size() << " bytes)" << std::endl;
        return false;
    }
    uint16_t id = le16(packet.data() + kObjAt);
    uint8_t origin = packet[kOriginAt];
    auto it = objs.find(id);
    if (it == objs.end()) {
        std::ostringstream os;
        os << "Received Unknown Sensor Alert: sensor obj 0x" << std::hex << id;
        alertMsg = os.str();
        LogDev::Ostream log;
        log(LOG_LVL_WARNING, kSrc, __LINE__, true) << alertMsg << std::endl;
        return false;
    }
    LopSensObj& obj = it->second;
    // Types above SENSOR_PSU_STATE skip the length check and reach the unknown-type message, which
    // reads nothing past the head.
    unsigned int type = static_cast<unsigned int>(obj.type);
    // Nothing past the packet's end is read: the record must be there whole.
    if (type <= SENSOR_PSU_STATE && packet.size() < kHead + kShapes[type].size) {
        LogDev::Ostream log;
        log(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "processSensorAlert: alert packet too short for obj 0x" << std::hex << id << std::dec << " ("
            << packet.size() << " bytes)" << std::endl;
        return false;
    }
    bool isLocal = (obj.flags & LopSensObj::local) != 0;
    if (localOnly && !isLocal) {
        alertMsg = "Received Sensor Alert: not local!";
        return false;
    }
    // An alert for a local object from another blade is refused. With slotId 3, origin 2 is
    // accepted and origin 4 is reported as blade 5; when slotId is 0, every origin other than 0xFF
    // counts as foreign.
    if (isLocal && origin != kLocalOrigin && origin + 1 != slotId) {
        std::ostringstream os;
        os << "Receive foreign alert from blade  " << origin + 1 << " sensor " << withoutSlot(obj.name);
        alertMsg = os.str();
        LogDev::Ostream log;
        log(LOG_LVL_INFO, kSrc, __LINE__, true) << alertMsg << std::endl;
        return false;
    }
    const unsigned char* payload = packet.data() + kHead;
    if (type < SENSOR_PSU_STATE) {
        return measurementAlert(obj, payload, origin, alertMsg);
    }
    if (type == SENSOR_PSU_STATE) {
        switch (obj.subsys) {
            case SUBSYS_PSU:
                return psuAlert(obj, payload, origin, alertMsg);
            case SUBSYS_FANTRAY:
                fanTrayAlert(obj, payload, origin, alertMsg);
                return false;
            case SUBSYS_BLADE_STATUS:
                alertMsg = dictDesc(obj.id);
                LopSensorHlprs::instance().logBladeStatusAlert(lop, obj.id, obj.node, packet);
                logReceived(obj.id, origin);
                return false;
            default:
                logReceived(obj.id, origin);
                return false;
        }
    }
    std::ostringstream os;
    os << "Unknown sensor type 0x" << std::hex << type << "obj id: 0x" << id;
    alertMsg = os.str();
    LogDev::Ostream log;
    log(LOG_LVL_WARNING, kSrc, __LINE__, true) << "Received Sensor Alert: " << alertMsg << std::endl;
    return false;
}

// Asks the LOP which ids it supports and erases every other object from the table. If all three
// tries fail, the table is left as it is; exceptions are swallowed and the result is always 0.
int LopSensSvc::removeUnsupportedSensorObjs() {
    try {
        std::set<uint16_t> supported;
        bool got = false;
        // Each failed try, the last one included, is followed by a one-second sleep.
        for (unsigned int i = 0; i < kPruneTries && !got; ++i) {
            got = LopSensorHlprs::instance().getSupportedSensObjIds(lop, supported);
            if (!got) {
                Time::sleepFor(std::chrono::seconds(1));
            }
        }
        if (!got) {
            return 0;
        }
        // The wait above holds no lock; the table changes under it.
        std::lock_guard<DevMutex> g(objsLock);
        // Ids are gathered first and erased afterwards, because erasing from objs inside the
        // range-for would invalidate the iterator being walked.
        std::vector<uint16_t> gone;
        for (const auto& kv : objs) {
            if (supported.count(kv.first) == 0) {
                gone.push_back(kv.first);
                LogDev::Ostream log;
                log(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "remove sensor object " << kv.second.desc
                                                         << ": id 0x" << std::hex << kv.first << std::endl;
            }
        }
        for (uint16_t id : gone) {
            objs.erase(id);
        }
    } catch (const std::exception&) {
    }
    return 0;
}

// Appends without clearing ids, so a caller that reuses the vector keeps its earlier entries.
void LopSensSvc::getSensorAlertObjIds(std::vector<unsigned short>& ids) {
    std::lock_guard<DevMutex> g(objsLock);
    for (const auto& kv : objs) {
        ids.push_back(kv.first);
    }
}

}  // namespace Hal
