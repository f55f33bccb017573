#ifndef HAL_SVC_SENSOR_S5112SENSSVC_H
#define HAL_SVC_SENSOR_S5112SENSSVC_H

#include <vector>

#include "svc/sensor/host/HostBoardSensImpl.h"

namespace Hal {

// The S5112 board. Its monitor now and then answers all ones for a while, so
// a reading that looks like that is tried again, three times in all, before
// it is reported as read.
class S5112SensSvc : public HostBoardSensImpl {
public:
    S5112SensSvc() : HostBoardSensImpl(kS5112Board) {}
    ~S5112SensSvc() override;

    void getCpuInfo(std::vector<CpuStatus>& cpus) override;
    void getChassisTemp(std::vector<TempStatus>& temps) override;
};

}  // namespace Hal

#endif
