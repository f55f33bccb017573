#ifndef HAL_SVC_SENSOR_K651SENSSVC_H
#define HAL_SVC_SENSOR_K651SENSSVC_H

#include <vector>

#include "svc/sensor/board/CaldrixSensSvc.h"

namespace Hal {

// The K651 appliance's sensor service: the shared implementation with the
// platform's counts and its temperature limits.
template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class K651SensSvc : public K651SensImpl {
    static_assert(NumTmp <= static_cast<int>(sizeof kK651TempLimits / sizeof kK651TempLimits[0]),
                  "a limit pair for every temperature entry");

public:
    K651SensSvc() : K651SensImpl(NumFan, NumTmp, NumPwr, NumCpu, false) {}
    ~K651SensSvc() override = default;

    void getChassisTemp(std::vector<TempStatus>& temps) override {
        K651SensImpl::getChassisTemp(temps);
        applyTempLimits(temps, kK651TempLimits, static_cast<size_t>(NumTmp));
    }
};

}  // namespace Hal

#endif
