/*
 * Fixes the fan, temperature, supply and CPU counts at compile time and passes them, in that
 * order, to Jx1424SensImpl's constructor.
 */
#ifndef HAL_SVC_SENSOR_JX1424SENSSVC_H
#define HAL_SVC_SENSOR_JX1424SENSSVC_H

#include "svc/sensor/host/SuperIoSensSvc.h"

namespace Hal {

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class Jx1424SensSvc : public Jx1424SensImpl {
public:
    Jx1424SensSvc() : Jx1424SensImpl(NumFan, NumTmp, NumPwr, NumCpu) {}
    ~Jx1424SensSvc() override = default;
};

}  // namespace Hal

#endif
