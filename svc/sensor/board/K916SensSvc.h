#ifndef HAL_SVC_SENSOR_K916SENSSVC_H
#define HAL_SVC_SENSOR_K916SENSSVC_H

#include <vector>

#include "svc/sensor/board/CaldrixSensSvc.h"

namespace Hal {

// The K916 appliance's sensor service: the shared implementation with the
// platform's counts and its temperature limits.
template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class K916SensSvc : public K916SensImpl {
    static_assert(NumTmp <= static_cast<int>(sizeof kK916TempLimits / sizeof kK916TempLimits[0]),
                  "a limit pair for every temperature entry");

public:
    K916SensSvc() : K916SensImpl(NumFan, NumTmp, NumPwr, NumCpu, true) {}
    ~K916SensSvc() override = default;

    void getChassisTemp(std::vector<TempStatus>& temps) override {
        K916SensImpl::getChassisTemp(temps);
        applyTempLimits(temps, kK916TempLimits, static_cast<size_t>(NumTmp));
    }
};

}  // namespace Hal

#endif
