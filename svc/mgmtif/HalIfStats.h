#ifndef HAL_SVC_MGMTIF_HALIFSTATS_H
#define HAL_SVC_MGMTIF_HALIFSTATS_H

#include <stdint.h>

// The counters of one interface as handed to hosts, in the order of the
// service's own counter record.
typedef struct {
    uint64_t pkts_in;
    uint64_t bytes_in;
    uint64_t pkts_out;
    uint64_t bytes_out;
    uint64_t mcast_in;
    uint64_t mcast_out;
    uint64_t errors_in;
    uint64_t errors_out;
    uint64_t drops_in;
    uint64_t drops_out;
    uint64_t collisions;
} _hal_ifstats_t;

#endif
