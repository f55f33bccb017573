#ifndef HAL_SVC_SENSOR_PWBASESENSSVC_H
#define HAL_SVC_SENSOR_PWBASESENSSVC_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/DevMutex.h"
#include "dev/port/CMOSDev.h"
#include "dev/port/WinbondDev.h"
#include "svc/sensor/SensorSvc.h"

namespace Hal {

// One voltage rail: its constants, limits and latest reading. Millivolts.
struct PwPwrSens {
    std::string name;
    int32_t nominal = 0;
    float lo_limit = 0;
    float hi_limit = 0;
    // The reading that stands for the nominal voltage; above 0.
    int32_t nominal_raw = 0;
    float scale = 1.0f;
    uint8_t raw = 0;
    float value = 0;
};

typedef std::map<std::string, PwPwrSens> PwPwrSensTbl;

// Puts rails into one rail table, replacing a rail of the same name.
class PwPwrInserter {
public:
    explicit PwPwrInserter(PwPwrSensTbl& table) : m_table(&table) {}
    void operator()(std::string const& name, int const& nominal, float const& lo_limit, float const& hi_limit,
                    int const& nominal_raw, float const& scale) const;

private:
    PwPwrSensTbl* m_table;
};

// Base of the appliance sensor services whose monitor is the super-I/O
// hardware monitor and whose power summary rests on a table of voltage
// rails: starts the monitor, keeps the rail and nominal tables and checks a
// rail against its limits. Derived readers hold mutex() for their whole run.
class PwBaseSensSvc : public SensorSvc {
public:
    enum PwVoltageInputs {
        VCORE = 0,
        PLUS_12V = 1,
        PLUS_1_8V = 2,
        PLUS_2_5V = 3,
        MAIN_3_3V = 4,
        VCCP = 5,
        VBAT = 6,
        PLUS_5VSB = 7,
        VCC3 = 8,
        VSB_3 = 9,
        SIO_VBAT = 10,
        VCC5 = 11,
        VCC12 = 12,
        VSB_5 = 13,
        VCC_2_5_MCH = 14,
        VCC_2_5 = 15,
        VSB_2_5 = 16,
        V5836_1_25 = 17,
        VCC_ICH = 18,
        V5395_DVDD_1 = 19,
        VTT_DDR = 20
    };

    // One rail of a platform's table: what the constructor enters into the
    // nominal and rail tables, and where the reader finds the reading.
    struct RailRow {
        char const* name;
        PwVoltageInputs input;
        int32_t nominal;
        float lo_limit;
        float hi_limit;
        int32_t nominal_raw;
        // Monitor bank (0 where the chip has none) and register.
        uint8_t bank;
        uint8_t reg;
    };

    // Throws the port accessors' errors (the CMOS one first).
    PwBaseSensSvc();
    ~PwBaseSensSvc() override;
    PwBaseSensSvc(PwBaseSensSvc const&) = delete;
    PwBaseSensSvc& operator=(PwBaseSensSvc const&) = delete;

    int idxOffset() const override;

    // 1 when the rail's reading lies within its limits, else 0 with a warning
    // line; a reading of 0 is 0 without a line. Works on the copy only.
    int convertPwr(PwPwrSens rail);

protected:
    // Enters the rows' nominals, then their rails, in row order.
    void loadRails(RailRow const* rows, size_t count);
    // Stores each row's monitor reading (bank 0 plainly, others banked) in
    // its rail's `raw`, in row order.
    void readRails(RailRow const* rows, size_t count);
    // The monitor set-up the boards on this base share: fan divisors of 2 for
    // fans 1 and 2, diode and sensor types, no SMI on the temperature
    // inputs. Registers already right are left alone, the diode control
    // excepted.
    void setUpFans();
    // Checks every rail of the table in name order, each with its own line;
    // true when all passed.
    bool railsInRange();

    DevMutex& mutex() { return m_mutex; }
    WinbondDev& monitor() { return *m_winbond; }
    PwPwrSensTbl& rails() { return m_rails; }
    std::map<PwVoltageInputs, int32_t>& nominals() { return m_nominals; }

private:
    // Destroyed in reverse: the mutex, the accessors, the nominals, the rails.
    PwPwrSensTbl m_rails;
    std::map<PwVoltageInputs, int32_t> m_nominals;
    std::unique_ptr<CMOSDev> m_cmos;
    std::unique_ptr<WinbondDev> m_winbond;
    DevMutex m_mutex;
};

}  // namespace Hal

#endif
