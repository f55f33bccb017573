#ifndef HAL_SVC_SENSOR_BRIMLOSENSIMPL_H
#define HAL_SVC_SENSOR_BRIMLOSENSIMPL_H

#include <cstdint>
#include <vector>

#include "dev/i2c/I2cDev.h"
#include "svc/sensor/board/SccpSensImpl.h"

namespace Hal {

// The Brimlo board: fans and temperatures from the ADM1026 at 0x2E on the
// switch-card bus, supplies from the switch-card CPLD as its family reads
// them. The monitor is the process's shared one (the SFP services use it
// too); no count is checked against the board: the counts say how many
// consecutive registers are read.
class BrimloSensImpl : public SccpSensImpl {
public:
    // Sets each fan's count limit and starts monitoring; the monitor's open
    // and I2C errors reach the caller.
    BrimloSensImpl(int numfan, int numtmp, int numpwr, int numcpu);
    ~BrimloSensImpl() override;

    // A count of 0 or 0xFF gives 0.
    uint32_t cnvrtSpeed(unsigned char count);

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;

private:
    I2cDev* m_adm;
};

}  // namespace Hal

#endif
