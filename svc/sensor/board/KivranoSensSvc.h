#ifndef HAL_SVC_SENSOR_KIVRANOSENSSVC_H
#define HAL_SVC_SENSOR_KIVRANOSENSSVC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dev/i2c/I2cDev.h"
#include "svc/sensor/SensTempLimit.h"
#include "svc/sensor/SensorSvc.h"

namespace Hal {

// The sensors of the appliances on the Kivrano mainboard (M637, M363, M728):
// the main ADM1026, the board CPLD and, where fitted, two mezzanine ADM1026s,
// all behind the host multiplexer. Programs the monitors once; drives the
// chassis fans to full speed while any of them reports a fault. A monitor
// that does not answer at construction disables the service for good: every
// query then answers empty without touching the bus.
class KivranoSensImpl : public SensorSvc {
public:
    // The counts each platform's service passes.
    struct Platform {
        char const* name;
        int numfan, numtmp, numpwr, numcpu;
        bool hasMezz;
    };
    static Platform const kPlatforms[];
    static size_t const kPlatformCount;
    // The row of `name`; nullptr for another platform.
    static Platform const* platform(char const* name);

    // The temperature entries, in report order: the CPLD's two, the main
    // monitor's, then three per mezzanine monitor.
    struct TempSource {
        char const* location;
        int device;  // 0 CPLD, 1 main monitor, 2 Mezz0, 3 Mezz1
        uint8_t reg;
    };
    static TempSource const kTemps[];
    static size_t const kTempCount;

    KivranoSensImpl(int numfan, int numtmp, int numpwr, int numcpu, bool hasMezz);
    ~KivranoSensImpl() override;

    void getChassisFan(std::vector<FanStatus>& v) override;
    void getCpuInfo(std::vector<CpuStatus>& v) override;
    void getChassisTemp(std::vector<TempStatus>& v) override;
    void getChassisPwr(std::vector<PwrStatus>& v) override;
    int idxOffset() const override;

    static uint32_t cnvrtSpeed(uint8_t count);

protected:
    void chkFanTray();

    int numfan;
    int numtmp;
    int numpwr;
    int numcpu;
    bool hasMezz;

private:
    void setUpMain();
    void setUpMezz(I2cDev& dev, char const* name);

    // Declared in creation order, so destroyed Mezz1 first.
    std::unique_ptr<I2cDev> adm1026Dev;
    std::unique_ptr<I2cDev> cpldDev;
    std::unique_ptr<I2cDev> mezz0Dev;
    std::unique_ptr<I2cDev> mezz1Dev;
    bool sensorsEnabled;

    // One fan-failure warning per failure episode in the process; read and
    // written only under the multiplexer's class lock.
    static bool fanFailureLogArmed;
};

// The three platforms' implementations: the shared one with each
// platform's mezzanine flag from the platform table.
class M637SensImpl : public KivranoSensImpl {
public:
    M637SensImpl(int numfan, int numtmp, int numpwr, int numcpu);
    ~M637SensImpl() override;
};

class M363SensImpl : public KivranoSensImpl {
public:
    M363SensImpl(int numfan, int numtmp, int numpwr, int numcpu);
    ~M363SensImpl() override;
};

class M728SensImpl : public KivranoSensImpl {
public:
    M728SensImpl(int numfan, int numtmp, int numpwr, int numcpu);
    ~M728SensImpl() override;
};

// The platforms' temperature limits, one row per entry of kTemps.
extern SensTempLimit const kM637TempLimits[3];
extern SensTempLimit const kM363TempLimits[9];
extern SensTempLimit const kM728TempLimits[9];

}  // namespace Hal

#endif
