#ifndef HAL_SVC_SENSOR_CALDRIXSENSSVC_H
#define HAL_SVC_SENSOR_CALDRIXSENSSVC_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dev/i2c/I2cDev.h"
#include "svc/sensor/SensTempLimit.h"
#include "svc/sensor/SensorSvc.h"

namespace Hal {

// The sensors of the K586, K651 and K916 appliances: two ADM1026 monitors on
// one channel of the host multiplexer and, on the K916, a third on the KZR
// module's channel. Programs them once; on every fan query drives the chassis
// fans to full speed while any fan has failed. A monitor that does not answer
// at construction disables the service for good: every query then answers
// empty without touching the bus.
class CaldrixSensImpl : public SensorSvc {
public:
    // The temperature entries the monitors offer, in report order.
    struct TempSource {
        char const* location;
        int monitor;  // 0 first, 1 second, 2 KZR
        uint8_t reg;
    };
    static TempSource const kTemps[];
    static size_t const kTempCount;

    CaldrixSensImpl(int numfan, int numtmp, int numpwr, int numcpu, bool hasKzr);
    ~CaldrixSensImpl() override;

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;
    int idxOffset() const override;

    static uint32_t cnvrtSpeed(uint8_t count);

protected:
    int numfan;
    int numtmp;
    int numpwr;
    int numcpu;
    bool hasKzr;

private:
    void probe(I2cDev& dev, char const* name);

    // Declared in creation order; destroyed KZR, second, first.
    std::unique_ptr<I2cDev> adm1;
    std::unique_ptr<I2cDev> adm2;
    std::unique_ptr<I2cDev> admKzr;
    bool enabled;

    // One fan-failure warning per failure episode, whichever query sees it
    // first.
    static std::atomic<bool> fanFailLogArmed;
};

// The three platforms' implementations: the shared one under their names.
class K586SensImpl : public CaldrixSensImpl {
public:
    using CaldrixSensImpl::CaldrixSensImpl;
};

class K651SensImpl : public CaldrixSensImpl {
public:
    using CaldrixSensImpl::CaldrixSensImpl;
};

class K916SensImpl : public CaldrixSensImpl {
public:
    using CaldrixSensImpl::CaldrixSensImpl;
};

// The platforms' temperature limits, one row per entry of kTemps.
extern SensTempLimit const kK586TempLimits[4];
extern SensTempLimit const kK651TempLimits[4];
extern SensTempLimit const kK916TempLimits[7];

}  // namespace Hal

#endif
