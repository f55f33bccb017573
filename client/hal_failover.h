#ifndef VARNEL_HAL_FAILOVER_H
#define VARNEL_HAL_FAILOVER_H

/* Failover between the two units of a redundant pair over a serial cable,
 * using only the modem-control lines: a unit raises DTR and RTS while it is
 * active, and sees the peer as active when its CTS and DSR are both high.
 * Port 1 is /dev/ttyS0, port 2 /dev/ttyS1. The handle argument is not used
 * (the functions work without halOpen); the time-out is only logged. Calls
 * for the same port must not overlap. */

#include "client/hal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Any other value is refused by halSetFailover; the last enumerator keeps
 * such values representable in the type. */
typedef enum _hal_failover_t {
    HAL_FAILOVER_NOT_ACTIVE = 0,
    HAL_FAILOVER_ACTIVE = 1,
    HAL_FAILOVER_INT_RANGE_ = 0x7FFFFFFF
} hal_failover_t;

/* HAL_ERR_FAILOVER_PEER_UNKNOWN (16): halGetPeerFailoverState could not read
 * the peer's lines, so the peer's state is unknown and the output is left as
 * it was. Never reported as "not active", which would let both units go
 * active. */

/* 0; 9 when the port cannot be opened; 10 for a port other than 1 or 2.
 * Opening drives DTR and RTS low: the unit starts as not active. Opening an
 * open port closes it first. */
int halOpenFailover(hal_handle* handle, int port, int timeout);
/* 0; 11 when the lines cannot be set (also on a port that is not open);
 * 10 for another port. */
int halSetFailover(hal_handle* handle, hal_failover_t state, int port, int timeout);
/* 0 with the peer's state in *state; 16 when the lines cannot be read (also
 * on a port that is not open); 14 when `state` is null; 10 for another port. */
int halGetPeerFailoverState(hal_handle* handle, hal_failover_t* state, int port, int timeout);
/* 0 (also for a port that is not open); 10 for another port. */
int halCloseFailover(hal_handle* handle, int port, int timeout);

#ifdef __cplusplus
}
#endif

#endif
