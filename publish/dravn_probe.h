#ifndef HAL_PUBLISH_DRAVN_PROBE_H
#define HAL_PUBLISH_DRAVN_PROBE_H

// Publication transactions: the daemon takes the hardware facts between a
// start (2924) and an end (2926) of transaction, and answers each
// publication with a result (2900) that the dispatcher hands to
// hal_dravn_process_error. All of it runs in the host's polling thread.

#include <cstdint>

#include "dravn/dravnmsg.h"

extern "C" {

// 1 when the daemon's last result for the hypervisor administration network
// object (9947) had code 0, 0 after any other code; 0 at load. Its publisher
// clears it before each publication.
extern unsigned char hyp_admin_net_update_ok;

// The bracket messages, each alone in a message without items. The start
// and end go out on the live connection; 0 when sent, else the library's
// status (logged).
int dravn_indicate_start_transaction(void);
int dravn_indicate_end_transaction(void);
// The end of platform identification (2928), on `fd`.
dravn_error_t dravn_indicate_end_platform_id(int fd);
// Asks for the daemon's phase (2919 {3095}) on `fd`; the answer arrives as
// an ordinary query reply that the dispatcher handles.
void dravn_query_dravn_phase(int fd);

}  // extern "C"

// Publishes the switch model, the bridge FPGAs and the PCI devices on `fd`
// inside one transaction, then (unless the host set bit 0x2 of
// HalState::stateflags_) polls once for the daemon's answers. Nothing
// happens unless `fd` and `n` are both positive. The end of the transaction
// goes out whatever a publisher did.
void hal_probe_devices(int fd, int n);

// A result (2900) from the daemon, its structure entered: notes the results
// for the system information (bit 0x200000 of HalState::stateflags_) and the
// hypervisor administration network (hyp_admin_net_update_ok), logs a
// non-zero code, and consumes the structure. The status of the rewind or a
// skip, 0 normally.
dravn_error_t hal_dravn_process_error(dravnmsg_t* msg);

#endif
