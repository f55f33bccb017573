#ifndef HAL_SVC_PLATFORM_CHASSISCPLDINFO_H
#define HAL_SVC_PLATFORM_CHASSISCPLDINFO_H

#include <cstdint>
#include <vector>

namespace Hal {

// The chassis CPLD as a chassis blade sees it. Slot masks have bit k-1 for
// slot k.
struct ChassisCpldInfo {
    std::vector<uint16_t> aliveSlots;
    uint16_t board_id = 0;
    uint16_t board_rev = 0;
    uint16_t cpld_rev = 0;
    uint16_t chas_rev = 0;
    uint16_t chas_id = 0;
    uint16_t slot_id = 0;
    uint8_t reg7_bits = 0;
    uint8_t card_pres_a = 0;
    uint8_t card_pres_b = 0;
    uint8_t pwr_pres = 0;
    uint8_t pwr_good = 0;
    uint8_t pwr_stat = 0;
    uint8_t reg5 = 0;
    uint8_t bd_rst_count = 0;
    uint8_t sr_count = 0;
    uint8_t pic1_count = 0;
    uint8_t pic2_count = 0;
    uint8_t wdt_count = 0;
    uint8_t kbrc_count = 0;
    uint8_t qbrx_done_count = 0;
    uint8_t thermtrip_count = 0;
    uint8_t pwr_mode = 0;
    uint8_t qbrx_timeout = 0;
};

}  // namespace Hal

#endif
