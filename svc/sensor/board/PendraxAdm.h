#ifndef HAL_SVC_SENSOR_PENDRAXADM_H
#define HAL_SVC_SENSOR_PENDRAXADM_H

#include <cstdint>
#include <vector>

#include "dev/i2c/I2cDev.h"
#include "svc/sensor/SensorSvc.h"

namespace Hal {

// The ADM1026 of the Pendrax boards (R651, R363, R728) behind channel 0x10
// of the host multiplexer at 0x71: its set-up and the readings the boards
// share. The callers hold the channel.
namespace PendraxAdm {

int const kMux = 0x71;
int const kChannel = 0x10;
int const kRetries = 4;

// Identifies the chip (a wrong identity only logs `badIdText`, the value and
// ")" under `src`) and programs fan limits, divisors, GPIO and monitoring.
void setUp(I2cDev& adm, int numfan, char const* badIdText, char const* src);

// `numfan` chassis fans on inputs 0, 1, 3, ... (input 2 is the processor's),
// counted `multiplier` times.
std::vector<SensorSvc::FanStatus> fans(I2cDev& adm, int numfan, unsigned multiplier);

// The one processor: temperature and fan.
SensorSvc::CpuStatus cpu(I2cDev& adm, unsigned multiplier);

// Decodes the two supplies of GPIO byte `bits` into the entries of `pwrs`
// that exist.
void supplies(int bits, std::vector<SensorSvc::PwrStatus>& pwrs);

// The register holding the supply signals.
uint8_t const kSupplies = 0x25;

}  // namespace PendraxAdm
}  // namespace Hal

#endif
