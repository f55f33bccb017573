#ifndef HAL_SVC_SENSOR_ADMSUPPLY_H
#define HAL_SVC_SENSOR_ADMSUPPLY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "svc/sensor/SensorSvc.h"

namespace Hal {

// The two power supplies wired to an ADM1026's GPIO status register 0x25 on
// the boards that carry them (a set bit means what its field says). Entries
// of `pwrs` past the second, and an absent supply, keep what they hold.
inline void decodeAdmSupplies(int bits, std::vector<SensorSvc::PwrStatus>& pwrs) {
    struct SupplyBits {
        uint8_t absent, inputGood, outputGood, fanFault;
    };
    static SupplyBits const kBits[] = {{0x01, 0x04, 0x40, 0x02}, {0x08, 0x20, 0x80, 0x10}};
    for (size_t i = 0; i < pwrs.size() && i < sizeof kBits / sizeof kBits[0]; ++i) {
        SupplyBits const& b = kBits[i];
        if ((bits & b.absent) != 0) {
            continue;
        }
        SensorSvc::PwrStatus& p = pwrs[i];
        p.input_status = (bits & b.inputGood) != 0 ? SensorSvc::SENSOR_GOOD : SensorSvc::SENSOR_BAD;
        p.output_status = (bits & b.outputGood) != 0 ? SensorSvc::SENSOR_GOOD : SensorSvc::SENSOR_BAD;
        p.fan_status = (bits & b.fanFault) == 0 ? SensorSvc::SENSOR_GOOD : SensorSvc::SENSOR_BAD;
        bool good = p.input_status == SensorSvc::SENSOR_GOOD && p.output_status == SensorSvc::SENSOR_GOOD &&
                    p.fan_status == SensorSvc::SENSOR_GOOD;
        p.status = good ? SensorSvc::SENSOR_GOOD : SensorSvc::SENSOR_BAD;
    }
}

}  // namespace Hal

#endif
