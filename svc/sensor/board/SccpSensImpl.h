#ifndef HAL_SVC_SENSOR_SCCPSENSIMPL_H
#define HAL_SVC_SENSOR_SCCPSENSIMPL_H

#include <vector>

#include "dev/i2c/I2cDev.h"
#include "dev/card/SccpCpldDev.h"
#include "svc/sensor/SensorSvc.h"

namespace Hal {

// Boards with a switch-card control processor: supply and fan states from
// two registers of its CPLD, one board temperature from its sensor at 0x4E
// on the switch-card bus, no CPUs. Both devices are the process's shared
// ones, which other services use too, so a reading over several CPLD reads
// may see the CPLD change between them.
class SccpSensImpl : public SensorSvc {
public:
    // Takes the sensor, then the CPLD, creating each on first use; their
    // open errors reach the caller.
    SccpSensImpl(int numfan, int numtmp, int numpwr, int numcpu);
    ~SccpSensImpl() override;
    SccpSensImpl(SccpSensImpl const&) = delete;
    SccpSensImpl& operator=(SccpSensImpl const&) = delete;

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;
    // The family's records are numbered after the other services'.
    int idxOffset() const override;

    // The state of supply `index`: 1 good, 0 bad, 2 absent. Supplies past
    // the register's three fields are absent.
    int getPowerSupplyStatus(int index);

protected:
    int numfan;
    int numtmp;
    int numpwr;
    int numcpu;

private:
    I2cDev* m_sensor;
    SccpCpldDev* m_cpld;
};

}  // namespace Hal

#endif
