/*
 * Fixes the fan, temperature, supply and CPU counts at compile time and passes them, in order, to
 * K88SensImpl's constructor.
 */
#ifndef HAL_SVC_SENSOR_K88SENSSVC_H
#define HAL_SVC_SENSOR_K88SENSSVC_H

#include "svc/sensor/host/SuperIoSensSvc.h"

namespace Hal {

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class K88SensSvc : public K88SensImpl {
public:
    K88SensSvc() : K88SensImpl(NumFan, NumTmp, NumPwr, NumCpu) {}
    ~K88SensSvc() override = default;
};

}  // namespace Hal

#endif
