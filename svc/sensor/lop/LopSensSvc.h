#ifndef HAL_SVC_SENSOR_LOPSENSSVC_H
#define HAL_SVC_SENSOR_LOPSENSSVC_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/DevMutex.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/SaskelSeepromDev.h"
#include "svc/sensor/lop/LopSensRecords.h"
#include "svc/sensor/SensorSvc.h"

namespace Hal {

// One sensor object of the lights-out processor, as the service keeps it.
class LopSensObj {
public:
    enum Flags : uint32_t { local = 0x1, cached = 0x2, fanFault = 0x8 };

    // Only so that a table entry can exist before it is assigned.
    LopSensObj();
    // `desc` is kept to its first 32 characters.
    LopSensObj(uint16_t id, SensorSvc::SENSOR_TYPE type, SensorSvc::SENSOR_SUBSYS subsys,
               const std::string& name, const std::string& desc, uint8_t node);
    ~LopSensObj();
    LopSensObj(const LopSensObj&) = default;
    LopSensObj& operator=(const LopSensObj&) = default;

    uint16_t id;
    uint8_t node;  // 0xFF the local LOP, 0x10 to 0x13 the chassis nodes
    SensorSvc::SENSOR_TYPE type;
    SensorSvc::SENSOR_SUBSYS subsys;
    std::string name;
    std::string desc;
    std::string valueDesc;
    uint32_t unit;
    uint32_t alertState;  // state word of the last alert record read; all ones before
    uint32_t flags;
    // The last full record, meaningful while `cached` is set.
    unsigned char record[kLopRecordMax];
};

// The sensor service of the platforms whose sensors belong to the board's
// lights-out processor: one object per LOP sensor, read with LOP get
// commands, cached, and turned into the rows of the sensor statistics
// tables. The platform services above it answer the summary queries from
// the cached records.
//
// One mutex of the service guards the object table and the cached records:
// the statistics update, the alert handling and the summary queries may run
// in different threads of the host. It is taken before the command device's
// own lock.
class LopSensSvc : public SensorSvc {
public:
    // `askSlot`: the blade asks its LOP for its slot (the Q665 blades);
    // otherwise the slot is 0. Uses the process's LOP and SEEPROM devices.
    explicit LopSensSvc(bool askSlot);
    // The same over given devices (not owned; they must outlive the service).
    LopSensSvc(bool askSlot, LopCmdDev& lop, SaskelSeepromDev& seeprom);
    ~LopSensSvc() override;

    int idxOffset() const override;
    void getSensorData(SensorDataCollection& out, bool localOnly) override;
    // Decodes an alert the LOP pushed (the whole datagram as received), logs
    // it, applies a supply's new status and the fan tray's presence, and
    // gives its text in `alertMsg`.
    bool processSensorAlert(const std::vector<unsigned char>& packet, bool localOnly,
                            std::string& alertMsg) override;
    // Drops the objects the LOPs do not list as supported; 0 (false) always.
    int removeUnsupportedSensorObjs() override;
    // Appends the id of every object, in ascending order.
    void getSensorAlertObjIds(std::vector<unsigned short>& ids) override;

    uint16_t psuSlot(uint16_t objId) const;
    bool psuPresent(uint16_t psu);
    static void getPwrState(uint16_t status, PwrStatus& pwr);
    static void getPwrDesc(uint16_t status, std::string& desc);
    bool sensorObjExisted(uint16_t objId) const;
    // Forgets the chassis fan speeds (the fan tray went away).
    void flushFanSensorData();

    // The row builders, one per full record; called by getSensorData.
    void addTempSensorData(LopSensObj& obj, SensorDataCollection& out, const xTEMP_SENSOR_OBJECT& rec);
    void addFanSensorData(LopSensObj& obj, SensorDataCollection& out, const xFAN_SENSOR_OBJECT& rec);
    void addVoltSensorData(LopSensObj& obj, SensorDataCollection& out, const xVOLT_SENSOR_OBJECT& rec);
    void addmVoltSensorData(LopSensObj& obj, SensorDataCollection& out, const s32_mVOLT_SENSOR_OBJECT& rec);
    void addCurSensorData(LopSensObj& obj, SensorDataCollection& out, const s32_mAMP_SENSOR_OBJECT& rec);
    void addPowerSensorData(LopSensObj& obj, SensorDataCollection& out, const s32_mWATT_SENSOR_OBJECT& rec);

    // Fills the object table and the power-supply numbers (constructor).
    void initSensorObjs();

protected:
    LopCmdDev& lop;
    bool collected;
    std::map<uint16_t, LopSensObj> objs;
    uint16_t slotId;
    std::map<uint16_t, uint16_t> psuSlots;
    SaskelSeepromDev& seeprom;
    // Guards `collected`, `objs` and the records; recursive, so that a
    // platform query may call the base's helpers while holding it.
    mutable DevMutex objsLock;

private:
    template <class Full, class Alert>
    void readSensor(LopSensObj& obj, SensorDataCollection& out,
                    void (LopSensSvc::*add)(LopSensObj&, SensorDataCollection&, const Full&));
    void readPsuStatus(LopSensObj& obj);
    // The level-7 line every accepted alert ends with.
    void logReceived(uint16_t id, uint8_t origin);
    bool measurementAlert(LopSensObj& obj, const unsigned char* payload, uint8_t origin,
                          std::string& alertMsg);
    bool psuAlert(LopSensObj& obj, const unsigned char* payload, uint8_t origin, std::string& alertMsg);
    void fanTrayAlert(LopSensObj& obj, const unsigned char* payload, uint8_t origin, std::string& alertMsg);
    template <class T>
    void addRows(LopSensObj& obj, SensorDataCollection& out, const T& rec, const char* prefix);
};

}  // namespace Hal

#endif
