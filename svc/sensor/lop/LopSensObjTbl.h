#ifndef HAL_SVC_SENSOR_LOPSENSOBJTBL_H
#define HAL_SVC_SENSOR_LOPSENSOBJTBL_H

#include <cstddef>
#include <cstdint>

namespace Hal {

// Where an object of the table lives, which decides its node and its name.
enum LopSensPlace : uint8_t {
    kChassisObj,  // at the chassis node when the blade has a slot, else local; name as is
    kFixedObj,    // always local; name as is
    kBoardObj     // always local; name behind the slot prefix ("3/")
};

struct LopSensRow {
    uint16_t id;
    uint8_t type;    // SensorSvc::SENSOR_TYPE
    uint8_t subsys;  // SensorSvc::SENSOR_SUBSYS
    const char* name;
    LopSensPlace place;
};

extern const LopSensRow kLopSensRows[];
extern const std::size_t kLopSensRowCount;

}  // namespace Hal

#endif
