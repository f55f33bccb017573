#ifndef HAL_SVC_SENSOR_HOSTSENSSVC_H
#define HAL_SVC_SENSOR_HOSTSENSSVC_H

#include <cstddef>
#include <cstdint>

#include "core/SvcErr.h"
#include "dev/i2c/I2cDev.h"
#include "svc/sensor/SensorSvc.h"

namespace Hal {

// The monitor chip has not started monitoring: its readings would mean
// nothing yet.
class SensorNotRdy : public SvcErr {
public:
    SensorNotRdy() : m_text("Sensor device is not ready to begin monitoring") {}
    ~SensorNotRdy() override;
    char const* what() const noexcept override { return m_text; }

private:
    char const* m_text;
};

// Base of the sensor services of the general-purpose server boards, whose
// monitors sit on the host SMBus.
class HostSensSvc : public SensorSvc {
public:
    ~HostSensSvc() override;
    int idxOffset() const override;
};

// One register operation of a monitor's set-up, on monitor `dev` of the
// caller's list.
struct HostStep {
    enum Kind : uint8_t {
        // reg := value
        kWrite,
        // reg := (old & keep) | value
        kMerge,
        // Unless the old value already has every bit of `value`:
        // reg := (old & keep) | value, then a pause of `seconds`.
        kEnsure,
        // Reads reg and drops the value.
        kRead,
        // A pause of `seconds`.
        kPause
    };
    Kind kind;
    uint8_t dev;
    uint8_t reg;
    uint8_t value;
    uint8_t keep;
    uint8_t seconds;
};

// The retries of every monitor access of these boards: five attempts, one
// second apart.
int const kHostRetries = 4;

// Runs the steps in order. Each run of consecutive steps on one monitor holds
// that monitor's own lock.
void runHostSteps(I2cDev* const* devs, HostStep const* steps, size_t count);

}  // namespace Hal

#endif
