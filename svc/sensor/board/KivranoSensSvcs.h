/*
 * Wraps each Kivrano platform's implementation in a template that fixes its fan, temperature,
 * supply and processor counts at compile time. After the implementation fills the temperature
 * readings, it overwrites their limits from the platform's limit table. The three templates at the
 * end only bind an implementation to its table and that table's row count.
 */
#ifndef HAL_SVC_SENSOR_KIVRANOSENSSVCS_H
#define HAL_SVC_SENSOR_KIVRANOSENSSVCS_H

#include <cstddef>
#include <vector>

#include "svc/sensor/board/KivranoSensSvc.h"

namespace Hal {

// The M637, M363 and M728 sensor services: the platform's implementation
// with the counts, and its limits written into every temperature reading.
template <class Impl, SensTempLimit const* Limits, size_t LimitRows, int NumFan, int NumTmp, int NumPwr,
          int NumCpu>
class KivranoPfmSensSvc : public Impl {
    // LimitRows is passed by hand, so it must equal the extern array's declared size for this
    // check to keep NumTmp within the table.
    static_assert(NumTmp <= static_cast<int>(LimitRows), "a limit pair for every temperature entry");

public:
    KivranoPfmSensSvc() : Impl(NumFan, NumTmp, NumPwr, NumCpu) {}
    ~KivranoPfmSensSvc() override = default;

    void getChassisTemp(std::vector<SensorSvc::TempStatus>& temps) override {
        Impl::getChassisTemp(temps);
        applyTempLimits(temps, Limits, static_cast<size_t>(NumTmp));
    }
};

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class M637SensSvc
    : public KivranoPfmSensSvc<M637SensImpl, kM637TempLimits, 3, NumFan, NumTmp, NumPwr, NumCpu> {};

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class M363SensSvc
    : public KivranoPfmSensSvc<M363SensImpl, kM363TempLimits, 9, NumFan, NumTmp, NumPwr, NumCpu> {};

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class M728SensSvc
    : public KivranoPfmSensSvc<M728SensImpl, kM728TempLimits, 9, NumFan, NumTmp, NumPwr, NumCpu> {};

}  // namespace Hal

#endif
