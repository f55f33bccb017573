#ifndef HAL_SVC_SENSOR_K586SENSSVC_H
#define HAL_SVC_SENSOR_K586SENSSVC_H

#include <vector>

#include "svc/sensor/board/CaldrixSensSvc.h"

namespace Hal {

// The K586 appliance's sensor service: the shared implementation with the
// platform's counts and its temperature limits.
template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class K586SensSvc : public K586SensImpl {
    static_assert(NumTmp <= static_cast<int>(sizeof kK586TempLimits / sizeof kK586TempLimits[0]),
                  "a limit pair for every temperature entry");

public:
    K586SensSvc() : K586SensImpl(NumFan, NumTmp, NumPwr, NumCpu, false) {}
    ~K586SensSvc() override = default;

    void getChassisTemp(std::vector<TempStatus>& temps) override {
        K586SensImpl::getChassisTemp(temps);
        applyTempLimits(temps, kK586TempLimits, static_cast<size_t>(NumTmp));
    }
};

}  // namespace Hal

#endif
