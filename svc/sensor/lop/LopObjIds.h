#ifndef HAL_SVC_SENSOR_LOPOBJIDS_H
#define HAL_SVC_SENSOR_LOPOBJIDS_H

#include <cstdint>

namespace Hal {

// The LOP objects the platform services read, write or take alerts of.
enum eObjectIDs : uint16_t {
    BOOTLOADER_ALERT = 2,
    BLADE_CPLD_REGISTER = 14,
    PS1_GPIO_STATUS = 97,
    BLADE1_GPIO_STATUS = 98,
    RESET_COUNTS = 101,
    BLADE_SLOT_ID = 102,
    BLADE_POWER_CONTROL = 129,
    PS2_GPIO_STATUS = 132,
    BLADE2_GPIO_STATUS = 133,
    BLADE3_GPIO_STATUS = 134,
    BLADE4_GPIO_STATUS = 135,
    ZRQ_PRESENCE = 160,
    BLADE1_GPIO_STATUS_V3 = 166,
    BLADE2_GPIO_STATUS_V3 = 167,
    BLADE3_GPIO_STATUS_V3 = 168,
    BLADE4_GPIO_STATUS_V3 = 169,
};

}  // namespace Hal

#endif
