#ifndef HAL_SVC_SENSOR_SENSORSVC_H
#define HAL_SVC_SENSOR_SENSORSVC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Hal {

// A platform's environmental sensors: fans, processors, temperatures, power
// supplies, chassis statistics and the sensor objects of the lights-out
// platforms, and the few commands that act on them. Queries report failures
// by throwing; the defaults never fail.
class SensorSvc {
public:
    enum SENSOR_TYPE {
        SENSOR_TEMP = 0,
        SENSOR_FAN = 1,
        SENSOR_VOLTAGE = 2,
        SENSOR_MILLIVOLT = 3,
        SENSOR_CURRENT = 4,
        SENSOR_POWER = 5,
        SENSOR_PSU_STATE = 6
    };

    enum SensorState { SENSOR_BAD = 0, SENSOR_GOOD = 1, SENSOR_NOT_PRESENT = 2, SENSOR_INITIALIZING = 3 };

    // Values fixed by the lights-out sensor objects.
    enum SENSOR_SUBSYS {
        SUBSYS_NONE = 0,  // the CPU
        SUBSYS_PSU = 1,
        SUBSYS_FANTRAY = 2,
        SUBSYS_CHASSIS = 3,
        SUBSYS_MEZZ = 4,
        SUBSYS_BLADE_STATUS = 5  // the blade or main board
    };

    enum SENSOR_LIMIT_RANGE { LIMIT_BELOW = 0, LIMIT_NOMINAL = 1, LIMIT_ABOVE = 2, LIMIT_NO_NOMINAL = 3 };

    struct FanStatus {
        uint32_t status = SENSOR_NOT_PRESENT;
        uint32_t fan_speed = 0;
    };

    struct CpuStatus {
        int32_t temperature = 0;
        uint32_t fan_speed = 0;
    };

    struct TempStatus {
        int32_t temperature = 0;
        // Non-zero: reported as a chassis temperature rather than the board's.
        uint8_t chassis = 0;
        std::string location;
        uint32_t lo_limit = 0;
        uint32_t hi_limit = 0;
    };

    struct PwrStatus {
        uint32_t status = SENSOR_NOT_PRESENT;
        uint32_t input_status = SENSOR_NOT_PRESENT;
        uint32_t output_status = SENSOR_NOT_PRESENT;
        uint32_t fan_status = SENSOR_NOT_PRESENT;
    };

    // Filled by no service and read by no caller.
    struct SensorInfoStatus {};
    struct FantrayInfoStatus {};
    struct PsuInfoStatus {};
    struct _CoolingInfoStatus_t {};

    // The chassis statistics values of a chassis blade: the value part of one
    // row of the chassis statistics table, whose column names the fields
    // carry. Fans in rpm, temperatures in degrees Celsius, voltages in mV.
    struct MegaUdpValues {
        uint32_t fan1, fan2, fan3, fan4, fan5, fan6, fan7, fan8;
        uint32_t fantray2_fan1, fantray2_fan2, fantray2_fan3, fantray2_fan4;
        uint32_t fantray2_fan5, fantray2_fan6, fantray2_fan7, fantray2_fan8;
        uint32_t fantemp2;
        uint32_t unused17, unused18, unused19, unused20;
        uint32_t fan5vsb;
        uint32_t annuntemp1;
        uint32_t unused23, unused24, unused25, unused26;
        uint32_t annun5vsb, annun48v;
        uint32_t hosttemp1, hosttemp2, hosttempint;
        uint32_t host5v_dual, host3_3vsb, host12v, hostrtc_bat;
        uint32_t mezztemp1, mezztemp2, mezztempint;
        uint32_t mezz2_5vsns, mezz1_8vsns, mezz2_5v, mezzvtt_2, mezz1_8v, mezz1_5v, mezz1_25v, mezz1_2v;
        uint32_t mezz12v, mezz3_3v, mezz5_0v;
        uint32_t mezzinlettemp1, mezzoutlettemp2, mezztemp2int;
        uint32_t mezz1_25va, mezz1_0v, mezz1_0va;
        uint32_t mezzqbrx1_2v, mezzqbrx1_0v;
        uint32_t mezztrq1_2v, mezztrq1_0v, mezztrq3_0v;
        uint32_t mezzfan;
    };

    // Rows of the sensor-object statistics tables, laid out as the tables
    // store them (natural alignment).
    struct SensorObjInfo {
        char key[32];
        uint8_t subsys;
        char field[32];
        char field_desc[256];
    };

    struct SensorObjLimit {
        char key[32];
        uint32_t action_idx;
        uint8_t sensor_type;
        uint8_t limit_range;
        int32_t limit_value;
        int32_t hysteresis;
        uint8_t unit;
        char actions[256];
    };

    struct SensorObjStatus {
        char key[32];
        char status_desc[256];
        uint32_t sensor_type;
        uint32_t status;
    };

    struct SensorObjMeasurement {
        char key[32];
        char value_desc[256];
        uint8_t sensor_type;
        int32_t value;
        uint8_t unit;
        char cur_action[256];
        uint32_t timestamp;
    };

    struct SensorDataCollection {
        std::vector<SensorObjInfo> infos;
        std::vector<SensorObjLimit> limits;
        std::vector<SensorObjStatus> statuses;
        std::vector<SensorObjMeasurement> measurements;
    };

    virtual void getChassisFan(std::vector<FanStatus>& fans) = 0;
    virtual void getCpuInfo(std::vector<CpuStatus>& cpus) = 0;
    virtual void getChassisTemp(std::vector<TempStatus>& temps) = 0;
    virtual void getChassisPwr(std::vector<PwrStatus>& pwrs) = 0;
    virtual void getSensorInfos(std::vector<SensorInfoStatus>& infos);
    virtual void getFantrayInfos(std::vector<FantrayInfoStatus>& infos);
    virtual void getPsuInfos(std::vector<PsuInfoStatus>& infos);
    virtual void getCoolingSys(_CoolingInfoStatus_t& info);
    virtual void getPoweringSys(_CoolingInfoStatus_t& info);
    virtual void setFanSpeed(unsigned int speed);
    virtual void setFanSpeedCtrl(bool automatic);
    virtual void cacheMegaPacket(const std::vector<unsigned char>& packet, unsigned int unused);
    virtual void getMegaUdpValues(MegaUdpValues* values);
    virtual bool megaPktCached();
    virtual bool bladeOverheat();
    virtual bool autoFanSpeedCtrl();
    virtual void setFanSpeedFull();
    virtual void lowerFanSpeed();
    // Records are presented to users numbered from this offset plus one.
    virtual int idxOffset() const = 0;
    virtual bool processSensorAlert(const std::vector<unsigned char>& alert, bool requireLocal,
                                    std::string& message);
    virtual int removeUnsupportedSensorObjs();
    virtual void getSensorData(SensorDataCollection& collection, bool flag);
    virtual void getSensorAlertObjIds(std::vector<unsigned short>& ids);
    virtual ~SensorSvc();
};

// One row of the chassis statistics table: the blade's name, then the values
// the sensor service fills. Other processes read the table, so the layout is
// fixed.
struct ChassisStatsRow {
    char name[64];
    SensorSvc::MegaUdpValues values;
};

static_assert(sizeof(SensorSvc::MegaUdpValues) == 62 * 4, "chassis statistics row values");
static_assert(offsetof(SensorSvc::MegaUdpValues, mezzfan) == 244, "last chassis statistics value");
static_assert(offsetof(ChassisStatsRow, values) + offsetof(SensorSvc::MegaUdpValues, mezzfan) == 308,
              "last chassis statistics column");
static_assert(sizeof(ChassisStatsRow) == 312, "chassis statistics row");
static_assert(sizeof(SensorSvc::SensorObjInfo) == 321, "sensor info row");
static_assert(sizeof(SensorSvc::SensorObjLimit) == 308, "sensor limit row");
static_assert(sizeof(SensorSvc::SensorObjStatus) == 296, "sensor status row");
static_assert(sizeof(SensorSvc::SensorObjMeasurement) == 560, "sensor measurement row");

}  // namespace Hal

#endif
