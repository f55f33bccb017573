#ifndef HAL_SVC_SENSOR_K657BASESENSSVC_H
#define HAL_SVC_SENSOR_K657BASESENSSVC_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DevMutex.h"
#include "dev/can/CanPicCmdDev.h"
#include "dev/i2c/I2cDev.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/can/VoltraneCpldDev.h"
#include "svc/sensor/blade/K657MegaCache.h"
#include "svc/sensor/SensorSvc.h"

namespace Hal {

// The chassis boards a rail or a temperature sensor belongs to; rails and
// sensors number them alike.
struct K657BoardType {
    enum CompType { FAN_TRAY = 0, ANNUNCIATOR = 1, MEZZANINE = 2, HOST = 3 };
};
struct K657PwrSvc : K657BoardType {};
struct K657TempSvc : K657BoardType {};

// The base of the chassis blades' sensor services: the chassis value cache
// fed by the mega packets, the rail, temperature and nominal tables the blade
// classes fill, the blade's ADM1026 behind an I2C multiplexer (processor
// temperatures and fans), the fan tray commands over CAN, and the service
// mutex. The blade classes add their rails and their temperature and power
// reports.
class K657BaseSensSvc : public SensorSvc {
public:
    // The analog inputs of an ADM1026.
    enum AdmAdInputs {
        AIN0,
        AIN1,
        AIN2,
        AIN3,
        AIN4,
        AIN5,
        AIN6,
        AIN7,
        AIN8,
        AIN9,
        AIN10,
        AIN11,
        AIN12,
        AIN13,
        AIN14,
        AIN15
    };

    struct PwrSens {
        std::string name;
        K657PwrSvc::CompType type = K657PwrSvc::FAN_TRAY;
        int32_t board = 0;
        // mV that a reading of `nominal_raw` stands for.
        int32_t nominal = 0;
        float lo_limit = 0;
        float hi_limit = 0;
        int32_t nominal_raw = 192;
        float scale = 1.0f;
        uint8_t raw = 0;
        float value = 0;
    };

    struct TempSens {
        std::string name;
        K657TempSvc::CompType type = K657TempSvc::FAN_TRAY;
        // Non-zero for a chassis component: never counts toward the alarm.
        int32_t chassis = 0;
        int32_t warn_temp = 0;
        // 0: never trips.
        int32_t trip_temp = 0;
        int32_t crit_temp = 0;
        int32_t temperature = 0;
    };

    // Enters temperature sensors into one table, replacing rows of the same key.
    class TempInserter {
    public:
        explicit TempInserter(std::map<int, TempSens>& table) : m_table(table) {}
        void operator()(const int& key, const std::string& name, K657TempSvc::CompType type,
                        const int& chassis, const int& warn, const int& trip, const int& crit) const;

    private:
        std::map<int, TempSens>& m_table;
    };

    // Enters rails (reading 192 for the nominal, scale 1) into one table,
    // replacing rows of the same name.
    class PwrInserter {
    public:
        explicit PwrInserter(std::map<std::string, PwrSens>& table) : m_table(table) {}
        void operator()(const std::string& name, K657PwrSvc::CompType type, const int& board,
                        const int& nominal, const float& lo, const float& hi) const;

    private:
        std::map<std::string, PwrSens>& m_table;
    };

    // One rail of a blade class's table: its nominal comes from the nominal
    // table under `input`, or is `nominal` when `input` is negative.
    struct RailRow {
        const char* name;
        K657PwrSvc::CompType type;
        int board;
        int input;
        int nominal;
        float lo, hi;
        int nominal_raw;
        float scale;
        uint8_t entry;  // the cache entry of its reading
    };
    struct RailTable {
        const RailRow* rows;
        std::size_t count;
    };

    static constexpr unsigned kAdmAddr = 0x2C;
    // Every transfer to the hardware monitor and the multiplexer: five attempts.
    static constexpr int kAdmRetries = 4;
    // The CAN id of the fan tray's PIC and its speed command.
    static constexpr unsigned char kFanTrayCanId = 0x40;
    static constexpr unsigned char kFanSpeedCmd = 0x10;

    // `muxAddress`: the multiplexer in front of the ADM1026 on the host bus.
    // The command device and the CPLD are the process's unless given. Throws
    // what opening or setting up the devices and reading the chassis size
    // throw; nothing stays allocated.
    explicit K657BaseSensSvc(unsigned muxAddress, CanPicCmdDev& pic = canPicCmdDevBus1(),
                             VoltraneCpldDev& cpldDev = voltraneCpldDev());
    ~K657BaseSensSvc() override;

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void setFanSpeed(unsigned int speed) override;
    void setFanSpeedCtrl(bool automatic) override;
    void cacheMegaPacket(const std::vector<unsigned char>& packet, unsigned int unused) override;
    void getMegaUdpValues(MegaUdpValues* values) override;
    bool megaPktCached() override;
    bool bladeOverheat() override;
    bool autoFanSpeedCtrl() override;
    void setFanSpeedFull() override;
    void lowerFanSpeed() override;
    int idxOffset() const override;

    // Refreshes the rail table's readings and values from the cache.
    virtual void convertChassisPwr() = 0;

    // The rail's reading in mV (0 for a reading of 0); a value outside the
    // limits is logged and returned all the same.
    int convertPwr(PwrSens rail);
    // Logs every blade sensor at or over its trip temperature; whether there
    // was one. The caller holds the service mutex.
    bool tempSensorAlarmTrip();

    // Fan commands that gave up, over the process (0 or 1).
    static int fanCmdFailures();

    // The temperature table every blade starts from, before its service
    // names its own sensors.
    static std::map<int, TempSens> defaultTemps();

protected:
    K657MegaCache cache;
    std::map<std::string, PwrSens> rails;
    std::map<int, TempSens> temps;
    std::map<AdmAdInputs, int32_t> nominals;
    std::unique_ptr<I2cDev> adm;
    std::unique_ptr<I2cDev> mux;
    std::unique_ptr<DevMutex> svcMutex;
    std::atomic<unsigned> fanLevel{3};
    std::atomic<bool> autoFanCtrl{true};
    CanPicCmdDev& canPic;
    VoltraneCpldDev& cpld;
    uint16_t chassisSlots = 0;

    // An ADM1026 register as a signed temperature or a fan speed in rpm.
    int admTemp(unsigned short reg);
    uint32_t admFanRpm(unsigned short reg);

    // A chassis fan from its tachometer count: 0 and 255 are no rotation.
    static void fanFromCount(unsigned count, FanStatus& fan);

    // The blade classes' shared bodies.
    // Enters rows `first` to `first + n - 1` of `table` into the rail table.
    void enterRails(const RailTable& table, std::size_t first, std::size_t n);
    // Under the service mutex: copies each rail's reading from the cache,
    // then converts every rail of the rail table.
    void convertRails(const RailTable& table);
    // Under the service mutex: the temperatures of keys 0 to n - 1 from
    // cache entries `entries`, the alarm test and its overheat line, then one
    // record per temperature table entry.
    void reportTemps(std::vector<TempStatus>& out, const uint8_t* entries, std::size_t n);
    // Under the service mutex: `numpwr` supplies from this blade's CPLD
    // block; with `logFile`, a debug line for each supply that is not good.
    // A CPLD read error reaches the caller with `out` untouched.
    void reportPowerSupplies(std::vector<PwrStatus>& out, int numpwr, const char* logFile);

private:
    void setMegaUdpPwrValue(const std::string& name, uint32_t* out) const;
    static uint32_t railValue(const void* self, const char* name);
};

}  // namespace Hal

#endif
