/*
 * Fixes the fan, temperature, supply and CPU counts at compile time and passes them, in that
 * order, to Gv157SensImpl's constructor.
 */
#ifndef HAL_SVC_SENSOR_GV157SENSSVC_H
#define HAL_SVC_SENSOR_GV157SENSSVC_H

#include "svc/sensor/host/SuperIoSensSvc.h"

namespace Hal {

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class Gv157SensSvc : public Gv157SensImpl {
public:
    Gv157SensSvc() : Gv157SensImpl(NumFan, NumTmp, NumPwr, NumCpu) {}
    ~Gv157SensSvc() override = default;
};

}  // namespace Hal

#endif
