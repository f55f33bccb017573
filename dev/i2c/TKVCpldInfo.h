#ifndef HAL_DEV_TKVCPLDINFO_H
#define HAL_DEV_TKVCPLDINFO_H

#include <cstdint>

namespace Hal {

// The register block of the TKV board CPLD, registers 0x00 to 0x09 in order.
struct TKVCpldInfo {
    uint8_t version = 0;
    uint8_t common_stat = 0;
    uint8_t lumo_rst = 0;
    uint8_t host_rst = 0;
    uint8_t sys_err = 0;
    uint8_t host_lcd_stat = 0;
    uint8_t lumo_wd = 0;
    uint8_t magic = 0;
    uint8_t reg8 = 0;
    uint8_t reg9 = 0;
};

}  // namespace Hal

#endif
