#ifndef HAL_SVC_SENSOR_PENDRAXSENSSVC_H
#define HAL_SVC_SENSOR_PENDRAXSENSSVC_H

#include <cstdint>
#include <memory>
#include <vector>

#include "dev/i2c/I2cDev.h"
#include "svc/sensor/SensTempLimit.h"
#include "svc/sensor/SensorSvc.h"

namespace Hal {

// The R363 and R728 appliances' sensors: one ADM1026 behind channel 0x10 of
// the host multiplexer at 0x71. The multiplexer's class lock is the only
// lock of a query.
class PendraxSensImpl : public SensorSvc {
public:
    // The first temperature entry's name and limits; later entries keep 0
    // and 75 and no name.
    static SensTempLimit const kTempLimits[];

    PendraxSensImpl(int numfan, int numtmp, int numpwr, int numcpu);
    ~PendraxSensImpl() override;

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;
    int idxOffset() const override;

    uint32_t cnvrtSpeed(unsigned char count);

private:
    int numfan;
    int numtmp;
    [[maybe_unused]] int numpwr;  // the board reads no supplies or CPUs yet
    [[maybe_unused]] int numcpu;
    std::unique_ptr<I2cDev> adm1026Dev;
};

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class PendraxSensSvc : public PendraxSensImpl {
public:
    PendraxSensSvc() : PendraxSensImpl(NumFan, NumTmp, NumPwr, NumCpu) {}
    ~PendraxSensSvc() override = default;
};

}  // namespace Hal

#endif
