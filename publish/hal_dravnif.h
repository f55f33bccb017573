#ifndef HAL_PUBLISH_HAL_DRAVNIF_H
#define HAL_PUBLISH_HAL_DRAVNIF_H

// The core library's side of the configuration daemon: the connection, the
// poll that hands the daemon's messages to the dispatcher, and the
// one-second interface-statistics timer of remote clients.
//
// The host calls, in its own thread and never from two threads at once:
// dravn_interface_start with its client name and its connection record,
// dravn_publish_start, then as it likes the publishers, dravn_interface_poll
// and (clients other than the chassis manager, at least once a second)
// dravn_if_stats_update, and at the end dravn_interface_stop with the same
// name and record. The chassis manager (a name beginning "gruskd") uses the
// library's local connection; every other client connects over TCP to
// 127.2.0.2 port 6666.
//
// Functions declared in the extern "C" block are exported under their bare
// names and let no exception out; the others carry their types in their
// symbols.

#include <string>

#include "dravn/dravnmsg.h"

extern "C" {

// The record of the live connection (null before the first start and after
// a stop); every sender and receiver of the publication uses its descriptor.
extern dravnSock_t* dravn_sock;
// The publication name: the client name and "_publisher", cut to 31
// characters. It keeps the last start's value after a stop.
extern char publisher_str[32];

// Receives one message from the daemon and hands each of its operations to
// dravn_process_structure_data_item; the status of the receive (0: a
// message came). Failures of the handlers are logged, not reported.
int dravn_interface_poll(void);
// After a send: one poll, unless `suppress` is non-zero or the host set bit
// 0x2 of HalState::stateflags_.
void dravn_interface_result_poll(int suppress);

// Database variables and chassis overheat. The power-supply numbers are 1
// to 4; another number sends and stores nothing and reads 0.
void dravn_power_supply_monitor_db_variable_set(int n, bool enable);
int hal_dravn_get_db_power_supply_monitor(int n);
int hal_dravn_get_db_power_supply_auto_monitor(void);
// Asks the daemon for every slot's overheat state; until the answer comes
// (handled by a later poll) hal_dravn_get_chassis_overheat gives 2, then 1
// when a slot reported overheat, else 0.
void hal_dravn_request_chassis_overheat(void);
int hal_dravn_get_chassis_overheat(void);
// Publishes this blade's slot as overheated (non-zero) or not.
void hal_dravn_set_chassis_slot_overheat(int overheat);
// The management interface's media from the daemon's code: 0x100
// auto-negotiation, else bits 4-7 the speed (1 10, 2 100, 3 1000 Mb/s) and
// bits 0-3 the duplex (1 full, else half). 0, or 23 on failure or on a code
// that names no speed.
int hal_mgmt_if_media_set(unsigned int media);

// The box's facts, each object sent on `fd` (the host passes its
// connection's descriptor); the modify messages of the system information
// object and the hardware-version records go out on dravn_sock's. The host
// calls them while the connection is started, the system information before
// the platform information (which carries the marketing name that the first
// one has the store translate).
void dravn_publish_system_information(int fd);
void dravn_publish_platform_information(int fd);
void dravn_publish_chassis_information(int fd);
// Hardware-version records, the BIOS revision, and the CPU dies and cores.
void dravn_publish_host_hwinfo(int fd);
// The wear-out data of the solid-state disk with serial number `serial`:
// 0 when sent; 0x01020002 without a serial number; 0x01020036 when the store
// holds no solid-state disk record under it; 0x01020005 when the store
// cannot tell; else the first failing status of the message library, or
// 0x012A0041 when the store failed otherwise.
dravn_error_t dravn_update_ssd_wearout_info(int fd, const char* serial);
// The hypervisor administration network of a virtual guest, on `fd`, when
// its settings changed since the last publication or the daemon did not
// confirm that one (hyp_admin_net_update_ok); elsewhere only a debug line.
void dravn_publish_hypervisor_admin_network(int fd);

}  // extern "C"

// A database variable (2122) of a create or modify `op`: applied when it
// concerns the hardware.
void dravn_db_variable_process(dravnmsg_t* msg, dravn_tag_t op);

// Empty; nothing in the publication changes it.
extern std::string marketing_name;

// Connects and subscribes, sends the user name "%" and the client name and
// forms publisher_str; remote clients also get the statistics timer armed.
// 0, or 1 on failure (the host ends a failed start with
// dravn_interface_stop, which disarms the timer).
int dravn_interface_start(char* name, dravnSock_t* sock);
// Registers publisher_str as a publisher; the daemon's status (0:
// registered, which sets bit 0x80000 and clears bit 0x40000 of
// HalState::stateflags_).
int dravn_publish_start(dravnSock_t* sock);
// Stops the publication, unsubscribes and closes the record's descriptor
// (leaving -1 there) when it is open; always disarms the statistics timer.
void dravn_interface_stop(char* name, dravnSock_t* sock);
// Runs the statistics timer when it is due (while connected).
void dravn_if_stats_update();
// The dispatcher: handles one operation `op` of a received message, the
// message positioned on the operation's tag. A non-zero status ends the
// message.
dravn_error_t dravn_process_structure_data_item(dravnmsg_t* msg, dravn_tag_t op);

#endif
