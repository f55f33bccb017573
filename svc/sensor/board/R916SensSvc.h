/*
 * Fixes the R916 service's fan, temperature, supply and CPU counts at compile time and passes
 * them, in that order, to R916SensImpl's constructor.
 */
#ifndef HAL_SVC_SENSOR_R916SENSSVC_H
#define HAL_SVC_SENSOR_R916SENSSVC_H

#include "svc/sensor/board/R916SensImpl.h"

namespace Hal {

// The R916 appliance's sensor service.
template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class R916SensSvc : public R916SensImpl {
public:
    R916SensSvc() : R916SensImpl(NumFan, NumTmp, NumPwr, NumCpu) {}
    ~R916SensSvc() override = default;
};

}  // namespace Hal

#endif
