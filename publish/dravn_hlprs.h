#ifndef HAL_PUBLISH_DRAVN_HLPRS_H
#define HAL_PUBLISH_DRAVN_HLPRS_H

/* Message helpers of the configuration-daemon publication: fixed groups of
 * items that several publishers write or read. Each returns the first
 * non-zero status of libdravnmsg and writes nothing after it; what was
 * written before stays in the message, for the caller to send or discard. A
 * null record or result pointer gives DRAVN_E_ARGUMENT before anything is
 * written. */

#include <stdint.h>

#include "dravn/dravnmsg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The eleven counters of a management interface, in the order of the
 * management-interface service's counter record; sent as items 28 to 38. */
typedef struct dravn_counter_stat {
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
} dravn_counter_stat_t;

/* The body of an interface statistics object, read field by field (a native
 * record: its size follows the pointer's). */
typedef struct dravn_interface_stat {
    const char* name;             /* slot-prefixed interface name, item 644 */
    uint32_t spare;               /* never sent */
    uint32_t item_3810;           /* sent as item 3810; the publisher gives it its meaning */
    dravn_counter_stat_t counters; /* structure 645 */
    uint32_t pause;               /* the interface's pause state, item 646 */
    uint32_t hidden;              /* 1 hidden, 0 shown, item 10112 */
} dravn_interface_stat_t;

/* The status of an interface object without its key (module 0x0102,
 * message 0x34). */
#define DRAVN_E_NO_KEYS 0x01020034u

/* Counts one more element in the open allowed-VLANs array and opens its
 * structure 9149. */
dravn_error_t dravnmsg_add_vlan_allowed_vlans(dravnmsg_t* msg);
/* Counts one more element in the open versions array of a hardware version
 * record and opens its structure 4912. */
dravn_error_t dravnmsg_add_hardware_version_info_versions(dravnmsg_t* msg);
/* Opens a system information object (2929), left open for the caller, and
 * sets its key (2930). */
dravn_error_t dravnmsg_set_system_information(dravnmsg_t* msg, const char* key);
/* The eleven counters as 64-bit items 28 to 38. */
dravn_error_t dravnmsg_from_struct_counter_stat(dravnmsg_t* msg, const dravn_counter_stat_t* rec);
/* The body of an interface statistics object that the caller has opened and
 * closes: 644, 3810, structure 645 with the counters, 646, 10112. */
dravn_error_t dravnmsg_from_struct_interface_stat(dravnmsg_t* msg, const dravn_interface_stat_t* rec);
/* Enters the interface object (647) of a received message and reads its key
 * (648), which must be its first member. `*name` is always set: the key's
 * text (the caller releases it with dravn_free) or null. A first member that
 * is not the key gives DRAVN_E_NO_KEYS, recorded as the thread's current
 * error without a log line. */
dravn_error_t dravnmsg_get_interface(dravnmsg_t* msg, char** name);

#ifdef __cplusplus
}
#endif

#endif
