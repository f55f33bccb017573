/*
 * Builds the table of LOP sensor objects from the static row table, then on each getSensorData
 * pass reads their records from the lights-out processor, caches them in each object and turns
 * them into info, measurement, limit and status rows. The constructor can ask the LOP for the
 * blade's slot before initSensorObjs, because the slot picks each object's node and name prefix.
 * An object's first successful read fetches its full record (sub-object 0). Once it is cached,
 * later passes fetch only the short alert record (sub-object 1) and patch the reading and current
 * action into the cache. The table, the cached records and the collected flag are shared with the
 * alert handling, and getSensorData, initSensorObjs and flushFanSensorData hold objsLock while
 * they use them.
 */
#include "svc/sensor/lop/LopSensSvc.h"

#include <cstring>
#include <mutex>
#include <sstream>

#include "core/LogDev.h"
#include "dev/lop/SaskelSeepromDevErr.h"
#include "svc/sensor/lop/LopSensObjTbl.h"
#include "svc/sensor/lop/LopSensorHlprs.h"

namespace Hal {

namespace {

const char kSrc[] = "sensor/LopSensSvc";

// Bit of a state word that marks the normal state; addRows emits no limit row for a state carrying
// it.
const uint32_t kNominal = 0x2;
// State word 0 with this bit: the record is not in use.
const uint32_t kUnused = 0x01000000;
// Descriptions are cut to 32 characters when an object is built.
const std::size_t kDescMax = 32;
// Node 0xFF addresses the LOP itself, and only objects built on it get the local flag.
const uint8_t kLocalNode = 0xFF;
// The SEEPROM's answer for an object that is absent: no supply plugged.
const int kPsuAbsent = 46;

// What the service needs of each full record: its alert record and its
// reading.
template <class Full>
struct LopRead;
template <>
struct LopRead<xTEMP_SENSOR_OBJECT> {
    typedef xTEMP_SENSOR_OBJECT_ALERT Alert;
    static int32_t value(const xTEMP_SENSOR_OBJECT& r) { return r.Temperature; }
    // take copies only the reading, so thresholds, states and hysteresis stay those of the last
    // full read.
    static void take(xTEMP_SENSOR_OBJECT& r, const Alert& a) { r.Temperature = a.reading; }
};
template <>
struct LopRead<xFAN_SENSOR_OBJECT> {
    typedef xFAN_SENSOR_OBJECT_ALERT Alert;
    static int32_t value(const xFAN_SENSOR_OBJECT& r) { return r.RPM; }
    static void take(xFAN_SENSOR_OBJECT& r, const Alert& a) { r.RPM = a.reading; }
};
template <>
struct LopRead<xVOLT_SENSOR_OBJECT> {
    typedef xVOLT_SENSOR_OBJECT_ALERT Alert;
    static int32_t value(const xVOLT_SENSOR_OBJECT& r) { return r.Volt; }
    static void take(xVOLT_SENSOR_OBJECT& r, const Alert& a) { r.Volt = a.reading; }
};
template <>
struct LopRead<s32_mVOLT_SENSOR_OBJECT> {
    typedef s32_mVOLT_SENSOR_OBJECT_ALERT Alert;
    static int32_t value(const s32_mVOLT_SENSOR_OBJECT& r) { return r.mVolt; }
    static void take(s32_mVOLT_SENSOR_OBJECT& r, const Alert& a) { r.mVolt = a.reading; }
};
template <>
struct LopRead<s32_mAMP_SENSOR_OBJECT> {
    typedef s32_mAMP_SENSOR_OBJECT_ALERT Alert;
    static int32_t value(const s32_mAMP_SENSOR_OBJECT& r) { return r.mAmp; }
    static void take(s32_mAMP_SENSOR_OBJECT& r, const Alert& a) { r.mAmp = a.reading; }
};
template <>
struct LopRead<s32_mWATT_SENSOR_OBJECT> {
    typedef s32_mWATT_SENSOR_OBJECT_ALERT Alert;
    static int32_t value(const s32_mWATT_SENSOR_OBJECT& r) { return r.mWatt; }
    static void take(s32_mWATT_SENSOR_OBJECT& r, const Alert& a) { r.mWatt = a.reading; }
};

// A record no read has written: no reading and no states, so that a failed
// read caches nothing the LOP did not say.
template <class Full>
Full emptyRecord() {
    // Zeroed first, so reading, thresholds, hysteresis and CurAction are all 0, and CurAction 0
    // then points at a state word of all ones.
    Full r;
    std::memset(&r, 0, sizeof(r));
    for (unsigned int i = 0; i < kLopStates; ++i) {
        r.State[i] = kLopNoState;
    }
    return r;
}

// Text columns are cut to their width less the NUL.
template <std::size_t N>
void copyText(char (&dst)[N], const std::string& src) {
    // Example: an 8-byte column and the 12-character "chassis_fan1" give "chassis" plus the NUL;
    // an empty source gives an empty string.
    std::size_t n = src.size() < N - 1 ? src.size() : N - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// Sums of widened record fields wrap as 32-bit two's complement.
int32_t wrapSum(int64_t a, int64_t b) {
    // The sum is exact in 64 bits before the cut, so 2147483647 + 1 becomes -2147483648 without a
    // signed overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)));
}

std::string actionsText(uint32_t mask) {
    std::string text;
    LopSensorHlprs::instance().getSensorStateActions(mask, text);
    return text;
}

}  // namespace

// This is the state of the slot that objs[id] creates before assignment; alertState is 0 here,
// while the full constructor uses kLopNoState.
LopSensObj::LopSensObj()
    : id(0),
      node(0),
      type(SensorSvc::SENSOR_TEMP),
      subsys(SensorSvc::SUBSYS_NONE),
      unit(0),
      alertState(0),
      flags(0),
      record() {}

// alertState starts at kLopNoState, so addRows takes the current action from the record until an
// alert read sets it. Only node 0xFF sets the local flag, and record starts zeroed.
LopSensObj::LopSensObj(uint16_t id_, SensorSvc::SENSOR_TYPE type_, SensorSvc::SENSOR_SUBSYS subsys_,
                       const std::string& name_, const std::string& desc_, uint8_t node_)
    : id(id_),
      node(node_),
      type(type_),
      subsys(subsys_),
      name(name_),
      desc(desc_.substr(0, kDescMax)),
      valueDesc(LopSensorHlprs::getSensorValueDesc(type_)),
      unit(LopSensorHlprs::getSensorUnit(type_)),
      alertState(kLopNoState),
      flags(node_ == kLocalNode ? static_cast<uint32_t>(local) : 0u),
      record() {
    // Called only so that the helper gets created; the returned reference is not kept.
    LopSensorHlprs::instance();
}

LopSensObj::~LopSensObj() = default;

LopSensSvc::LopSensSvc(bool askSlot) : LopSensSvc(askSlot, lopCmdDevInstance(), saskelSeepromDevInstance()) {}

// slotId must be known before initSensorObjs, which builds names and nodes from it. Without
// askSlot it stays 0, and every object is local with an unprefixed name.
LopSensSvc::LopSensSvc(bool askSlot, LopCmdDev& lopDev, SaskelSeepromDev& seepromDev)
    : lop(lopDev), collected(false), slotId(0), seeprom(seepromDev), objsLock("LopSensSvc") {
    if (askSlot) {
        slotId = lop.getSlotId();
    }
    initSensorObjs();
}

LopSensSvc::~LopSensSvc() {
    psuSlots.clear();
    objs.clear();
}

int LopSensSvc::idxOffset() const {
    return 0;
}

// Only board supply objects whose row names start with pws_1_ or pws_2_ are in psuSlots; any other
// id gives 0, which means no presence check.
uint16_t LopSensSvc::psuSlot(uint16_t objId) const {
    auto it = psuSlots.find(objId);
    return it != psuSlots.end() ? it->second : 0;
}

// The supply is absent on the SEEPROM's absent code or on an empty model. Any other device error
// is rethrown, which ends the current getSensorData pass.
bool LopSensSvc::psuPresent(uint16_t psu) {
    std::string model;
    try {
        seeprom.getPsuModelNumber(model, static_cast<unsigned char>(psu));
    } catch (const LopDevErr& e) {
        if (e.getCode() == kPsuAbsent) {
            return false;
        }
        throw;
    }
    return !model.empty();
}

void LopSensSvc::getPwrState(uint16_t status, PwrStatus& pwr) {
    // Status 7 (present, input good, output good, no fault) is the only good value. 0xF, which
    // adds the fault bit, is bad with input and output bits of 1, and any even value is not
    // present.
    if (status == 7) {
        pwr.status = pwr.input_status = pwr.output_status = SENSOR_GOOD;
    } else if ((status & 0x1) == 0) {
        pwr.status = pwr.input_status = pwr.output_status = SENSOR_NOT_PRESENT;
    } else {
        pwr.status = SENSOR_BAD;
        pwr.input_status = (status >> 1) & 0x1;
        pwr.output_status = (status >> 2) & 0x1;
    }
}

void LopSensSvc::getPwrDesc(uint16_t status, std::string& desc) {
    // Bit 0 is the rightmost character: 7 gives ".DAP", 5 gives ".D.P" and 0 gives "....".
    static const char kLetters[] = "PADF";
    desc.assign(4, '.');
    for (int bit = 0; bit < 4; ++bit) {
        if ((status >> bit) & 0x1) {
            desc[static_cast<std::size_t>(3 - bit)] = kLetters[bit];
        }
    }
}

bool LopSensSvc::sensorObjExisted(uint16_t objId) const {
    std::lock_guard<DevMutex> g(objsLock);
    return objs.find(objId) != objs.end();
}

void LopSensSvc::flushFanSensorData() {
    std::lock_guard<DevMutex> g(objsLock);
    // Before the first completed pass there is no cache to flush.
    if (!collected) {
        return;
    }
    // Only the RPM of cached chassis fan records is zeroed; thresholds and states stay, and the
    // next alert read writes a fresh speed.
    for (auto& kv : objs) {
        LopSensObj& obj = kv.second;
        if ((obj.flags & LopSensObj::cached) != 0 && obj.type == SENSOR_FAN && obj.subsys == SUBSYS_CHASSIS) {
            xFAN_SENSOR_OBJECT rec;
            std::memcpy(&rec, obj.record, sizeof(rec));
            rec.RPM = 0;
            std::memcpy(obj.record, &rec, sizeof(rec));
        }
    }
}

template <class T>
void LopSensSvc::addRows(LopSensObj& obj, SensorDataCollection& out, const T& rec, const char* prefix) {
    LopSensorHlprs& hl = LopSensorHlprs::instance();
    {
        std::ostringstream text;
        text << rec;
        LogDev::Ostream log;
        log(LOG_LVL_DEBUG, kSrc, __LINE__, true) << prefix << obj.name << " " << text.str() << std::endl;
    }

    SensorObjInfo info{};
    copyText(info.key, obj.name);
    info.subsys = static_cast<uint8_t>(obj.subsys);
    copyText(info.field, "name");
    copyText(info.field_desc, obj.desc);
    out.infos.push_back(info);

    SensorObjMeasurement meas{};
    copyText(meas.key, obj.name);
    copyText(meas.value_desc, obj.valueDesc);
    meas.sensor_type = static_cast<uint8_t>(obj.type);
    meas.value = LopRead<T>::value(rec);
    meas.unit = static_cast<uint8_t>(obj.unit);
    // alertState is set only by alert reads. Until one happens, the record's CurAction picks its
    // state word, and an index of 7 or more gives UNKNOWN.
    if (obj.alertState != kLopNoState) {
        copyText(meas.cur_action, actionsText(obj.alertState));
    } else if (rec.CurAction < kLopStates) {
        copyText(meas.cur_action, actionsText(rec.State[rec.CurAction]));
    } else {
        copyText(meas.cur_action, "UNKNOWN");
    }
    out.measurements.push_back(meas);

    int64_t hyst = rec.Hysteresis;
    uint32_t n = hl.getNumActions(&rec.State);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t word = rec.State[i];
        if ((word & kNominal) != 0) {
            continue;
        }
        SensorObjLimit lim{};
        copyText(lim.key, obj.name);
        lim.action_idx = i;
        lim.sensor_type = static_cast<uint8_t>(obj.type);
        lim.limit_range = static_cast<uint8_t>(hl.getNominalRange(obj.name, rec, i));
        // State 0's limit is the first threshold less the hysteresis; state i's limit is the
        // threshold below it plus the hysteresis. Example: thresholds 5, 70, 85 and hysteresis 2
        // give 3 for state 0 and 72 for state 2.
        lim.limit_value = i == 0 ? wrapSum(rec.Threshold[0], -hyst) : wrapSum(rec.Threshold[i - 1], hyst);
        lim.hysteresis = static_cast<int32_t>(hyst);
        lim.unit = static_cast<uint8_t>(obj.unit);
        copyText(lim.actions, actionsText(word));
        out.limits.push_back(lim);
    }

    SensorObjStatus st{};
    copyText(st.key, obj.name);
    copyText(st.status_desc, "Good");
    st.sensor_type = static_cast<uint32_t>(obj.type);
    st.status = SENSOR_GOOD;
    out.statuses.push_back(st);
}

void LopSensSvc::addTempSensorData(LopSensObj& obj, SensorDataCollection& out,
                                   const xTEMP_SENSOR_OBJECT& rec) {
    addRows(obj, out, rec, "getTempSensorData: ");
}

void LopSensSvc::addFanSensorData(LopSensObj& obj, SensorDataCollection& out, const xFAN_SENSOR_OBJECT& rec) {
    addRows(obj, out, rec, "addFanSensorData: ");
}

void LopSensSvc::addVoltSensorData(LopSensObj& obj, SensorDataCollection& out,
                                   const xVOLT_SENSOR_OBJECT& rec) {
    addRows(obj, out, rec, "addVoltSensorData: ");
}

void LopSensSvc::addmVoltSensorData(LopSensObj& obj, SensorDataCollection& out,
                                    const s32_mVOLT_SENSOR_OBJECT& rec) {
    addRows(obj, out, rec, "addmVoltSensorData: ");
}

void LopSensSvc::addCurSensorData(LopSensObj& obj, SensorDataCollection& out,
                                  const s32_mAMP_SENSOR_OBJECT& rec) {
    addRows(obj, out, rec, "addCurSensorData: ");
}

void LopSensSvc::addPowerSensorData(LopSensObj& obj, SensorDataCollection& out,
                                    const s32_mWATT_SENSOR_OBJECT& rec) {
    addRows(obj, out, rec, "addPowerSensorData: ");
}

namespace {

void readFault(const LopSensObj& obj) {
    LogDev::Ostream log;
    log(LOG_LVL_ERR, kSrc, __LINE__, true) << "Sensor read fault for " << obj.desc << std::endl;
}

}  // namespace

// Reads one measurement object and emits its rows through add. When the object is uncached, the
// full record is read; on failure a non-fan object stays uncached for the next pass, while a fan
// is cached empty with fanFault so later passes use the alert read. When the object is cached, the
// alert record is read and its reading is patched into the cache.
template <class Full, class Alert>
void LopSensSvc::readSensor(LopSensObj& obj, SensorDataCollection& out,
                            void (LopSensSvc::*add)(LopSensObj&, SensorDataCollection&, const Full&)) {
    LopSensorHlprs& hl = LopSensorHlprs::instance();
    bool fan = obj.type == SENSOR_FAN;
    if ((obj.flags & LopSensObj::cached) == 0) {
        Full buf = emptyRecord<Full>();
        if (!hl.getLopSensorData(lop, buf, obj.id, obj.node, 0)) {
            readFault(obj);
            if (fan) {
                // Cached at speed 0 with no states: nothing of a reply that
                // failed is kept.
                Full none = emptyRecord<Full>();
                std::memcpy(obj.record, &none, sizeof(Full));
                obj.flags |= LopSensObj::fanFault | LopSensObj::cached;
            }
            return;
        }
        // A first state with the unused bit means the object is not in use: no rows are emitted,
        // nothing is cached, and the full record is read again next pass.
        if ((buf.State[0] & kUnused) != 0) {
            return;
        }
        (this->*add)(obj, out, buf);
        // Rows are emitted before caching, and the cached flag switches every later pass to the
        // alert read.
        std::memcpy(obj.record, &buf, sizeof(Full));
        obj.flags |= LopSensObj::cached;
        if (fan) {
            obj.flags &= ~static_cast<uint32_t>(LopSensObj::fanFault);
        }
        return;
    }
    Alert alert;
    std::memset(&alert, 0, sizeof(alert));
    Full copy;
    std::memcpy(&copy, obj.record, sizeof(Full));
    // The alert's actions become the current action that addRows shows, and only the reading of
    // the cached copy changes.
    if (hl.getLopSensorData(lop, alert, obj.id, obj.node, 1)) {
        obj.alertState = alert.actions;
        LopRead<Full>::take(copy, alert);
        std::memcpy(obj.record, &copy, sizeof(Full));
        if (fan) {
            obj.flags &= ~static_cast<uint32_t>(LopSensObj::fanFault);
        }
        (this->*add)(obj, out, copy);
        return;
    }
    // A failed alert read drops a non-fan object from this pass's output but keeps its cache. A
    // fan is reported at speed 0, its RPM being the record's first two bytes.
    readFault(obj);
    if (fan) {
        obj.flags |= LopSensObj::fanFault;
        std::memset(&copy, 0, sizeof(uint16_t));
        std::memcpy(obj.record, &copy, sizeof(Full));
        (this->*add)(obj, out, copy);
    }
}

// Refreshes a supply's cached status without emitting rows; psuAlert compares a new status with
// this cache.
void LopSensSvc::readPsuStatus(LopSensObj& obj) {
    LopSensorHlprs& hl = LopSensorHlprs::instance();
    if ((obj.flags & LopSensObj::cached) != 0) {
        xPSSTATUS_SENSOR_OBJECT_ALERT alert;
        std::memset(&alert, 0, sizeof(alert));
        if (!hl.getLopSensorData(lop, alert, obj.id, obj.node, 1)) {
            readFault(obj);
            return;
        }
        obj.alertState = alert.actions;
        uint16_t status = alert.status;
        // Only the status word at the head is replaced; the signal entries keep their last values.
        std::memcpy(obj.record, &status, sizeof(status));
        return;
    }
    xPSSTATUS_SENSOR_OBJECT_V2 v2;
    xPSSTATUS_SENSOR_OBJECT_SPAFFIV_03 v3;
    xPSSTATUS_SENSOR_OBJECT_SPAFFIV_04 v4;
    xPSSTATUS_SENSOR_OBJECT_SENSOR_FND_850_DC fnd;
    std::memset(&v2, 0, sizeof(v2));
    std::memset(&v3, 0, sizeof(v3));
    std::memset(&v4, 0, sizeof(v4));
    std::memset(&fnd, 0, sizeof(fnd));
    bool ok = true;
    // The four layouts are tried in this order, and the first read that succeeds is cached; the
    // 51-byte and 39-byte layouts all fit in record. If every read fails, the object stays
    // uncached and is tried again next pass.
    if (hl.getLopSensorData(lop, v2, obj.id, obj.node, 0)) {
        std::memcpy(obj.record, &v2, sizeof(v2));
    } else if (hl.getLopSensorData(lop, v3, obj.id, obj.node, 0)) {
        std::memcpy(obj.record, &v3, sizeof(v3));
    } else if (hl.getLopSensorData(lop, v4, obj.id, obj.node, 0)) {
        std::memcpy(obj.record, &v4, sizeof(v4));
    } else if (hl.getLopSensorData(lop, fnd, obj.id, obj.node, 0)) {
        std::memcpy(obj.record, &fnd, sizeof(fnd));
    } else {
        ok = false;
    }
    if (!ok) {
        readFault(obj);
        return;
    }
    obj.flags |= LopSensObj::cached;
}

// One pass over the table under objsLock, appending to out. collected becomes true only when the
// whole walk ends without a LopDevErr or SaskelSeepromDevErr; such an error ends the pass and
// keeps the rows appended so far. Other exceptions are not caught here.
void LopSensSvc::getSensorData(SensorDataCollection& out, bool localOnly) {
    std::lock_guard<DevMutex> g(objsLock);
    try {
        for (auto& kv : objs) {
            LopSensObj& obj = kv.second;
            {
                LogDev::Ostream log;
                log(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "getSensorData: sensor type " << obj.type
                                                         << " id 0x" << std::hex << obj.id << std::endl;
            }
            if (localOnly && (obj.flags & LopSensObj::local) == 0) {
                continue;
            }
            // A board supply's objects are skipped while its SEEPROM reports no supply, so no LOP
            // read is sent for them.
            uint16_t psu = psuSlot(obj.id);
            if (psu != 0 && !psuPresent(psu)) {
                LogDev::Ostream log;
                log(LOG_LVL_DEBUG, kSrc, __LINE__, true)
                    << "PSU is not plugged in slot " << psu << ". Skip sensor " << obj.desc << std::endl;
                continue;
            }
            switch (obj.type) {
                case SENSOR_TEMP:
                    readSensor<xTEMP_SENSOR_OBJECT, xTEMP_SENSOR_OBJECT_ALERT>(
                        obj, out, &LopSensSvc::addTempSensorData);
                    break;
                case SENSOR_FAN:
                    readSensor<xFAN_SENSOR_OBJECT, xFAN_SENSOR_OBJECT_ALERT>(obj, out,
                                                                             &LopSensSvc::addFanSensorData);
                    break;
                case SENSOR_VOLTAGE:
                    readSensor<xVOLT_SENSOR_OBJECT, xVOLT_SENSOR_OBJECT_ALERT>(
                        obj, out, &LopSensSvc::addVoltSensorData);
                    break;
                case SENSOR_MILLIVOLT:
                    readSensor<s32_mVOLT_SENSOR_OBJECT, s32_mVOLT_SENSOR_OBJECT_ALERT>(
                        obj, out, &LopSensSvc::addmVoltSensorData);
                    break;
                case SENSOR_CURRENT:
                    readSensor<s32_mAMP_SENSOR_OBJECT, s32_mAMP_SENSOR_OBJECT_ALERT>(
                        obj, out, &LopSensSvc::addCurSensorData);
                    break;
                case SENSOR_POWER:
                    readSensor<s32_mWATT_SENSOR_OBJECT, s32_mWATT_SENSOR_OBJECT_ALERT>(
                        obj, out, &LopSensSvc::addPowerSensorData);
                    break;
                case SENSOR_PSU_STATE:
                    // The other status objects are the alert handling's.
                    if (obj.subsys == SUBSYS_PSU) {
                        readPsuStatus(obj);
                    }
                    break;
                default: {
                    LogDev::Ostream log;
                    log(LOG_LVL_WARNING, kSrc, __LINE__, true)
                        << "getSensorData: unknown sensor type"
                        << ": 0x" << std::hex << static_cast<unsigned int>(obj.type) << " obj id: 0x"
                        << obj.id << std::endl;
                    break;
                }
            }
        }
        collected = true;
    } catch (const LopDevErr& e) {
        LogDev::Ostream log;
        log(LOG_LVL_WARNING, kSrc, __LINE__, true) << "getSensorData err: " << e.what() << std::endl;
    } catch (const SaskelSeepromDevErr& e) {
        // The SEEPROM device reports the LOP's failures as its own error.
        LogDev::Ostream log;
        log(LOG_LVL_WARNING, kSrc, __LINE__, true) << "getSensorData err: " << e.what() << std::endl;
    }
}

// With slot 3, board names get the prefix "3/" and chassis objects go to node 0x10; without a
// slot, both are local and unprefixed. A later row whose id is already in objs replaces the
// earlier object, while psuSlots keeps the first slot inserted for an id.
void LopSensSvc::initSensorObjs() {
    LopSensorHlprs& hl = LopSensorHlprs::instance();
    const uint8_t kChassisNode = 0x10;
    std::string prefix = slotId != 0 ? std::to_string(slotId) + "/" : std::string();
    uint8_t chassisNode = slotId != 0 ? kChassisNode : kLocalNode;
    std::lock_guard<DevMutex> g(objsLock);
    for (std::size_t i = 0; i < kLopSensRowCount; ++i) {
        const LopSensRow& row = kLopSensRows[i];
        std::string desc;
        hl.getSensorObjDesc(row.id, desc);
        std::string name = row.place == kBoardObj ? prefix + row.name : std::string(row.name);
        uint8_t node = row.place == kChassisObj ? chassisNode : kLocalNode;
        objs[row.id] = LopSensObj(row.id, static_cast<SENSOR_TYPE>(row.type),
                                  static_cast<SENSOR_SUBSYS>(row.subsys), name, desc, node);
        // The supply number comes from the row name's prefix; a board supply row named otherwise
        // gets no presence check.
        if (row.place == kBoardObj && row.subsys == SUBSYS_PSU) {
            std::string shortName(row.name);
            if (shortName.compare(0, 6, "pws_1_") == 0) {
                psuSlots.insert({row.id, 1});
            } else if (shortName.compare(0, 6, "pws_2_") == 0) {
                psuSlots.insert({row.id, 2});
            }
        }
    }
}

}  // namespace Hal
