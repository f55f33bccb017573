#ifndef HAL_SVC_MGMTIF_MGMTIFCOUNTERSTAT_H
#define HAL_SVC_MGMTIF_MGMTIFCOUNTERSTAT_H

#include <cstdint>

namespace Hal {

// The counters of one management interface.
struct _mgmt_if_counter_stat {
    uint64_t pkts_in = 0;
    uint64_t bytes_in = 0;
    uint64_t pkts_out = 0;
    uint64_t bytes_out = 0;
    uint64_t mcast_in = 0;
    uint64_t mcast_out = 0;
    uint64_t errors_in = 0;
    uint64_t errors_out = 0;
    uint64_t drops_in = 0;
    uint64_t drops_out = 0;
    uint64_t collisions = 0;
    // Follows the counters; the counter readers leave it as they find it.
    uint16_t spare = 0;
};

}  // namespace Hal

#endif
