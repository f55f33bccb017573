#ifndef HAL_SVC_SENSOR_MIBRELSENSIMPL_H
#define HAL_SVC_SENSOR_MIBRELSENSIMPL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "svc/sensor/blade/K657BaseSensSvc.h"

namespace Hal {

// The Mibrel blades (Q274 and Q709 families): twenty-five rails of their
// own, temperatures by chassis size, chassis fans from the V12 (four slots)
// or V14 (eight slots) packets, processor temperatures from the processors'
// thermal registers, and power supplies from the chassis CPLD. The blade
// overheat test and the fan lowering are switched off on these blades.
class MibrelSensImpl : public K657BaseSensSvc {
public:
    static const RailTable kRails;
    // Temperature keys 0 to n - 1: their cache entries, by chassis size.
    static const uint8_t kTempEntries4[14];
    static const uint8_t kTempEntries8[20];

    explicit MibrelSensImpl(CanPicCmdDev& pic = canPicCmdDevBus1(),
                            VoltraneCpldDev& cpldDev = voltraneCpldDev());
    ~MibrelSensImpl() override;

    // Once, directly after construction: the counts, the blade's ADM1026
    // set-up and the rail table.
    void init(int numfan, int numtmp, int numpwr, int numcpu);
    // Failures are logged, not raised.
    void initAdm1026();
    // Whether the processor signals it runs hot; false when unreadable.
    bool isProcHot();

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;
    bool bladeOverheat() override;
    void setFanSpeedFull() override;
    void lowerFanSpeed() override;
    void convertChassisPwr() override;

protected:
    int numfan = 0;
    int numtmp = 0;
    int numpwr = 0;
    int numcpu = 0;
};

}  // namespace Hal

#endif
