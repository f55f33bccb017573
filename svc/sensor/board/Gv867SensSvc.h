#ifndef HAL_SVC_SENSOR_GV867SENSSVC_H
#define HAL_SVC_SENSOR_GV867SENSSVC_H

#include <cstddef>
#include <vector>

#include "svc/sensor/board/PwBaseSensSvc.h"

namespace Hal {

// The R92 appliance's sensors, all in the super-I/O hardware monitor: two
// chassis fans, two board temperatures, one processor and one power summary
// that is good while seven rails lie within their limits.
class Gv867SensImpl : public PwBaseSensSvc {
public:
    // The rails in the order the power query reads them.
    static RailRow const kRails[];
    static size_t const kRailCount;

    Gv867SensImpl(int numfan, int numtmp, int numpwr, int numcpu);
    ~Gv867SensImpl() override;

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

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class Gv867SensSvc : public Gv867SensImpl {
public:
    Gv867SensSvc() : Gv867SensImpl(NumFan, NumTmp, NumPwr, NumCpu) {}
    ~Gv867SensSvc() override = default;
};

}  // namespace Hal

#endif
