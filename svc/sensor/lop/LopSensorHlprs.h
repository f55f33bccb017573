#ifndef HAL_SVC_SENSOR_LOPSENSORHLPRS_H
#define HAL_SVC_SENSOR_LOPSENSORHLPRS_H

#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "dev/lop/LopCmdDev.h"
#include "svc/sensor/lop/LopSensRecords.h"
#include "svc/sensor/SensorSvc.h"

namespace Hal {

class LopSensSvc;

// How one bit of a status word reads, and which of its two states is the
// alarm.
struct LopBitmaskDesc {
    uint16_t mask;
    std::string setText;
    std::string clearText;
    bool alarmWhenSet;
};

// The blade status word of a blade-status alert, bit by bit.
extern const LopBitmaskDesc bladeStatusBits[3];

// The vocabulary of the lights-out processor's sensor objects (descriptions,
// normal states and action names, built from the object dictionary), the
// typed reads of its sensor records, and the discovery of the objects the
// LOPs support. One per process: instance().
class LopSensorHlprs {
public:
    LopSensorHlprs();
    ~LopSensorHlprs();
    LopSensorHlprs(const LopSensorHlprs&) = delete;
    LopSensorHlprs& operator=(const LopSensorHlprs&) = delete;

    // The process's helpers, created on first use, destroyed at exit.
    static LopSensorHlprs& instance();

    static const char* getSensorValueDesc(SensorSvc::SENSOR_TYPE type);
    static uint32_t getSensorUnit(SensorSvc::SENSOR_TYPE type);
    static const char* getSensStatusStr(uint32_t state);

    // The dictionary's description of the object; empty when it has none.
    void getSensorObjDesc(uint16_t objId, std::string& out) const;
    // The index of the object's normal state, 0 when it has none.
    uint8_t getSensorNormalState(uint16_t objId) const;
    // Appends the names of the mask's action bits, each followed by "|";
    // a mask of 0 replaces `out` by "NONE".
    void getSensorStateActions(uint32_t mask, std::string& out) const;
    // The slot (from 0) of a blade-status object of blades 2 to 4; 0 else.
    static uint8_t slotBase0FromBladeStatusObjId(uint16_t objId);

    // The objects the LOPs support (object 256 of the chassis controller when
    // the platform has one, and of the local LOP). Once a complete list was
    // read it is kept and handed out without asking again; false (and `out`
    // empty) when a list could not be read or was empty.
    bool getSupportedSensObjIds(LopCmdDev& dev, std::set<uint16_t>& out);
    // The object ids of a supported-objects payload (u16 each, a trailing odd
    // byte ignored) added to `out`; returns how many the payload holds.
    static std::size_t parseSupportedObjIds(const std::vector<unsigned char>& payload,
                                            std::set<uint16_t>& out);

    // Describes `value` through `count` descriptors, each text followed by
    // ","; `alarm` tells whether any descriptor is in its alarm state.
    static void logBitmasks(uint32_t value, const LopBitmaskDesc* descs, uint16_t count, bool& alarm,
                            std::string& out);
    // The text of a pushed blade-status alert (the whole datagram as
    // received); false, with a log line, for an object that is no blade
    // status or a packet too short to hold the record.
    bool bladeStatusAlertText(uint16_t objId, const std::vector<unsigned char>& packet, std::string& text,
                              bool& alarm) const;
    // Logs a pushed blade-status alert, then reads the object's alert record
    // back from `slot`.
    void logBladeStatusAlert(LopCmdDev& dev, uint16_t objId, uint8_t slot,
                             const std::vector<unsigned char>& packet);

    // Prints every sensor object of the dictionary that `svc` lacks; true
    // when none is missing.
    bool validateSensorObjects(LopSensSvc& svc);

    // Reads one object into `rec` (one of the eighteen record types): true
    // when the LOP answered 0 with exactly the record's size. A record
    // answered with another status is still filled. Failures of the command
    // device are logged, not thrown: coded ones once per object for the life
    // of the process, the others every time.
    template <class T>
    bool getLopSensorData(LopCmdDev& dev, T& rec, uint16_t objId, uint8_t slot, uint8_t subObj);
    // The checks of getLopSensorData on an answer already received.
    template <class T>
    bool takeLopSensorReply(unsigned char status, const std::vector<unsigned char>& data, T& rec,
                            uint16_t objId) const;

    // Where state `state` (below the record's number of states) lies against
    // the record's first nominal state.
    template <class T>
    SensorSvc::SENSOR_LIMIT_RANGE getNominalRange(const std::string& name, const T& rec,
                                                  uint32_t state) const;
    // The number of leading state words (of the seven at `states`) that are
    // not all ones.
    uint32_t getNumActions(const void* states) const;

    // Object ids whose coded read error has been logged.
    std::set<uint16_t> reportedErrObjs;

private:
    std::map<uint16_t, uint8_t> normStateMap;
    std::map<uint16_t, std::string> objDescMap;
    std::map<uint16_t, std::string> actionStringMap;
    std::set<uint16_t> supportedObjIds;
    // Guards the two sets above, which reads from several services' threads
    // may touch at once.
    mutable std::mutex setLock;
};

// The full records as text, the stream's format flags kept.
std::ostream& operator<<(std::ostream& os, const xTEMP_SENSOR_OBJECT& rec);
std::ostream& operator<<(std::ostream& os, const xVOLT_SENSOR_OBJECT& rec);
std::ostream& operator<<(std::ostream& os, const xFAN_SENSOR_OBJECT& rec);
std::ostream& operator<<(std::ostream& os, const s32_mVOLT_SENSOR_OBJECT& rec);
std::ostream& operator<<(std::ostream& os, const s32_mAMP_SENSOR_OBJECT& rec);
std::ostream& operator<<(std::ostream& os, const s32_mWATT_SENSOR_OBJECT& rec);

}  // namespace Hal

#endif
