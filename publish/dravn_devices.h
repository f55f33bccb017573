#ifndef HAL_PUBLISH_DRAVN_DEVICES_H
#define HAL_PUBLISH_DRAVN_DEVICES_H

// Publication of the device model: the interfaces' media and link state,
// the switch model (NICs, switches, interfaces, bundles, edges, virtual
// trunks, VLANs), the PCI devices and the data-path FPGAs. Each object goes
// out in a message of its own, 2911 around the object's structure, on the
// descriptor the caller gives; `suppressPoll` non-zero means no result poll
// after a message. Everything runs in the host's calling thread.

#include <cstdint>
#include <map>
#include <string>

#include "dev/pci/PciDevInfo.h"
#include "dravn/dravnmsg.h"
#include "svc/sw/SwSvc.h"

// The daemon's media codes (low nibble the duplex, then the speed class, the
// upper half-word a variant) and interface states (0 up, 1 down).
typedef uint32_t media_type_t;
typedef uint32_t interface_state_t;

// What a PCI device is to the CPU die it hangs off.
enum pci_device_obj_t : uint32_t {
    PCI_OBJ_QBRX = 1,
    PCI_OBJ_NIC_TRUNK_AUX = 2,
    PCI_OBJ_NIC_FLAGGED = 3,
    PCI_OBJ_NIC = 4,
    PCI_OBJ_CRYPTO = 5,
    PCI_OBJ_CRYPTO_VF = 6,
    PCI_OBJ_NPU = 7,
};

// --- Interface media ---------------------------------------------------------

// NIC name to interface name of the management switch (switch 1), built on
// the first poll that publishes and kept while it holds an entry.
extern std::map<std::string, std::string> nic_name_map;

// Sends a modify of each interface whose media or link changed (of every
// interface when `all` is non-zero); with `publish` 0 only the debug lines
// are written. 0, or -1 after a failed send (the rest is not sent) or a
// service failure other than a device error.
int hal_if_media_poll(int all, int publish);
// Fills nic_name_map from the switch model.
void getNic2NameMap();
// 2908 {647 {648 name, 651 media, 671 state}} on the live connection;
// `media2` is not sent. The library's status.
dravn_error_t dravn_set_interface_status(char* name, media_type_t media, media_type_t media2,
                                         interface_state_t state);

// --- Switch model ------------------------------------------------------------

// Publishes the NICs, switches with their interfaces, bundles and edges; 0
// after the whole walk, -1 after a caught exception (what was sent stays).
// Sets where this blade's interface MACs start in the platform's pool first.
int dravn_push_sw_config(int conn, int suppressPoll);
// One interface object from `intfc` (already slot-prefixed); stores the
// value of item 10395 into its `internal`.
void dravn_interface_create(int conn, Hal::SwitchName sw, uint16_t modid, Hal::SwitchName remoteSw,
                            const std::string& remoteIf, bool shadowUplink, Hal::Intfc& intfc, uint16_t slot,
                            uint16_t port, int suppressPoll);
// Remote ends as the interface and edge objects name them.
std::string dravn_get_ifremote(const Hal::Switch& sw, const std::map<std::string, Hal::SwEdge>& edges,
                               const Hal::Intfc& intfc, Hal::SwitchName& remoteSw);
bool dravn_get_shadow_uplink(const Hal::Switch& sw, const std::map<std::string, Hal::SwEdge>& edges,
                             const Hal::Intfc& intfc);
Hal::SwitchName dravn_get_swremote(const std::map<std::string, Hal::SwEdge>& edges, const Hal::SwEdge& edge);

// The small objects of the model.
void dravn_switch_domain_create(int conn, Hal::SwitchName name, uint16_t modid, int suppressPoll);
// `edge` with its interface names already slot-prefixed.
void dravn_switch_edge_create(int conn, Hal::SwitchName remoteSw, const Hal::SwEdge& edge, int suppressPoll);
void dravn_ifbundle_create(int conn, const std::string& name, const Hal::IfBundle& bundle, int suppressPoll);
void dravn_ifbundle_mbr_create(int conn, const std::string& bundle, const std::string& member,
                               int suppressPoll);
void dravn_vtrunk_create(int conn, const Hal::VTrunk& trunk, int suppressPoll);
void dravn_vtrunk_mbr_create(int conn, const std::string& trunk, const std::string& member, bool master,
                             int suppressPoll);
// Every virtual trunk and its members; 0. Service errors reach the caller.
int dravn_push_trunk_virtuals(int conn, int suppressPoll);
// The VLANs a virtual guest received from its host, when the switch service
// reports them refreshed; `force` goes to the service. Service errors reach
// the caller.
void dravn_publish_vlans_configs(int conn, bool force);

// --- PCI devices -------------------------------------------------------------

// Publishes every expected device that the PCI service finds present and
// logs the others; 0, or -1 when the platform has no PCI service or the
// core is not initialised.
int dravn_push_pci(int conn, int suppressPoll);
// One pci_device object; bus, slot and function are sent as bytes.
void dravn_publish_pci_device(int conn, const char* name, char* platform, unsigned vendor, unsigned devid,
                              unsigned devclass, int bus, int slot, int func, int owner, int flags,
                              int bandwidth, int devindex, int hwid, int suppressPoll);
// The hardware id to publish: the maker's own switch devices (vendor
// 0xB7B7, device 1, 4 or 6) get their module id adjusted for the slot.
int mapHwId(const Hal::PciDevInfo& dev);

// --- FPGAs -------------------------------------------------------------------

// One qbrx object per bridge FPGA of the switch service. Service errors
// reach the caller.
void dravn_publish_qbrx_information(int conn);
// The traffic-distribution FPGA's trq_info object, on platforms with the
// attribute "hasTrq".
void dravn_publish_trq_information(int conn);

#endif
