#ifndef HAL_CORE_NULLSENSSVC_H
#define HAL_CORE_NULLSENSSVC_H

#include "svc/sensor/SensorSvc.h"

namespace Hal {

// The sensors of a platform without any: every reading is refused.
class NullSensSvc : public SensorSvc {
public:
    NullSensSvc() = default;
    ~NullSensSvc() override;
    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;
    int idxOffset() const override;
};

}  // namespace Hal

#endif
