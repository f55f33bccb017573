#ifndef HAL_SVC_SENSOR_R916SENSIMPL_H
#define HAL_SVC_SENSOR_R916SENSIMPL_H

#include <cstddef>
#include <vector>

#include "svc/sensor/board/PwBaseSensSvc.h"

namespace Hal {

// The R916 board's sensors, all in the super-I/O hardware monitor: one
// chassis temperature, one chassis fan, one processor and one power summary
// that is good while seven rails lie within their limits. Counts beyond the
// board are refused when queried.
class R916SensImpl : public PwBaseSensSvc {
public:
    // The rails in the order the power query reads them.
    static RailRow const kRails[];
    static size_t const kRailCount;

    R916SensImpl(int numfan, int numtmp, int numpwr, int numcpu);
    ~R916SensImpl() override;

    void getChassisFan(std::vector<FanStatus>& fans) override;
    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
    void getChassisPwr(std::vector<PwrStatus>& pwrs) override;

private:
    int numfan;
    int numtmp;
    int numpwr;
    int numcpu;
};

}  // namespace Hal

#endif
