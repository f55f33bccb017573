#ifndef HAL_SVC_SW_INTFC_H
#define HAL_SVC_SW_INTFC_H

#include <cstdint>
#include <string>

namespace Hal {

// One interface of a switch or of the host.
struct Intfc {
    // Who owns the interface.
    enum Owner {
        OWNER_NONE = 0,
        OWNER_MGMT_SWITCH = 1,
        OWNER_PMX = 2,
        OWNER_SWITCH = 3,
        OWNER_HOST = 4,
        OWNER_HOST_ALT = 5,
        OWNER_OTHER = 6
    };
    // The interface's role on its switch.
    enum Role { ROLE_NONE = 0, ROLE_PORT = 1, ROLE_2 = 2, ROLE_3 = 3 };

    std::string name;
    std::string peer;
    uint8_t zivo = 0;
    std::string device;
    uint8_t enabled = 1;
    uint8_t hidden = 0;
    uint8_t primary = 0;
    uint32_t portIndex = 0;
    uint32_t mediaType = 0;
    uint32_t speed = 0;
    uint32_t altSpeed = 0;
    uint8_t backplane = 0;
    uint32_t mtu = 1500;
    uint32_t owner = OWNER_NONE;
    uint32_t role = ROLE_NONE;
    uint16_t chipPort = 0;
    uint8_t comboPort = 0;
    uint8_t frontPanel = 0;
    uint8_t portFlag = 0;
    uint8_t zivoAccel = 0;
    uint8_t internal = 0;
    uint32_t ifIndex = 0;
};

}  // namespace Hal

#endif
