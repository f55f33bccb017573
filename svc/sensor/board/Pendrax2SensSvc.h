#ifndef HAL_SVC_SENSOR_PENDRAX2SENSSVC_H
#define HAL_SVC_SENSOR_PENDRAX2SENSSVC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dev/i2c/I2cDev.h"
#include "svc/sensor/board/PwBaseSensSvc.h"
#include "svc/sensor/SensTempLimit.h"

namespace Hal {

// The R651 appliance's sensors: an ADM1026 and a TMP421 behind channel 0x10
// of the host multiplexer at 0x71, the fan tray behind channel 0x20 (read
// once, for the fans' poles), thirteen rails checked on every power query.
class Pendrax2SensImpl : public PwBaseSensSvc {
public:
    struct TempRow {
        bool onTmp421;  // else the ADM1026
        uint8_t reg;
        SensTempLimit limit;
    };
    static TempRow const kTemps[];
    static size_t const kTempCount;
    static RailRow const kRails[];
    static size_t const kRailCount;

    Pendrax2SensImpl(int numfan, int numtmp, int numpwr, int numcpu);
    ~Pendrax2SensImpl() override;

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;
    int idxOffset() const override;

    uint32_t cnvrtSpeed(unsigned char count);
    void chkFanTray();

private:
    unsigned multiplier() const;

    int numfan;
    int numtmp;
    int numpwr;
    [[maybe_unused]] int numcpu;  // the board has no CPU sensors yet
    // Destroyed fan tray, TMP421, ADM1026.
    std::unique_ptr<I2cDev> adm1026Dev;
    std::unique_ptr<I2cDev> tmp421Dev;
    std::unique_ptr<I2cDev> fanTrayDev;
    bool fourPoleFans;
};

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class Pendrax2SensSvc : public Pendrax2SensImpl {
public:
    Pendrax2SensSvc() : Pendrax2SensImpl(NumFan, NumTmp, NumPwr, NumCpu) {}
    ~Pendrax2SensSvc() override = default;
};

}  // namespace Hal

#endif
