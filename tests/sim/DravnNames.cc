// The names of the items this system sends to the configuration daemon,
// beside those the message library knows (dravn_tag_text: the calls'
// items, the operations and most objects), so that a printed message says
// what each number is. A name follows the field it is sent from.
#include <cstdint>
#include <string>

#include "DravnTree.h"

namespace HalSim {

namespace {

struct ItemName {
    uint32_t tag;
    const char* name;
};

const ItemName kItemNames[] = {
    // An element of an array of numbers.
    {5, "element"},
    // The counters of an interface (counter_stat).
    {28, "pkts_in"},
    {29, "bytes_in"},
    {30, "pkts_out"},
    {31, "bytes_out"},
    {32, "mcast_in"},
    {33, "mcast_out"},
    {34, "errors_in"},
    {35, "errors_out"},
    {36, "drops_in"},
    {37, "drops_out"},
    {38, "collisions"},
    // interface_stat.
    {646, "pause"},
    {3810, "item_3810"},
    {10112, "hidden"},
    // interface.
    {649, "hidden"},
    {650, "native_media"},
    {651, "media"},
    {652, "fixed_media"},
    {653, "mac"},
    {654, "mtu"},
    {655, "hidden_port"},
    {657, "role"},
    {664, "switch"},
    {665, "owner"},
    {666, "zivo_port"},
    {667, "zivo_accel"},
    {668, "remote_interface"},
    {669, "primary"},
    {671, "state"},
    {677, "supported_media"},
    {3463, "chip_port"},
    {4078, "item_4078"},
    {4081, "combo_port"},
    {4082, "port_flag"},
    {4083, "front_panel"},
    {4085, "module_media"},
    {4556, "chassis_slot"},
    {4582, "module_id"},
    {4662, "item_4662"},
    {10394, "exposure"},
    {10395, "internal"},
    {14999, "shadow_uplink"},
    // platform.
    {680, "system_id"},
    {681, "system_type"},
    {682, "base_mac"},
    {683, "first_pool_index"},
    {684, "last_pool_index"},
    {685, "max_vlans"},
    {686, "max_trunks"},
    {688, "mstp_capable"},
    {3121, "max_static_l2s"},
    {3432, "has_zivo"},
    {3433, "zivo_version"},
    {3862, "stp_capable"},
    {3863, "lacp_capable"},
    {3883, "net_reboot_capable"},
    {3894, "port_mirror_capable"},
    {3964, "baud_rates"},
    {4552, "slot"},
    {4576, "slot_count"},
    {4584, "mainboard"},
    {4895, "marketing_name"},
    {6116, "secure_key_capable"},
    {6179, "enable_ffp"},
    {6999, "trq_mod_id"},
    {7000, "trq_egress_mod_id"},
    {9153, "virtual_id"},
    {9154, "guest_ids"},
    {9156, "base_pmx_pu"},
    {9157, "has_vlan_allowed"},
    {9158, "has_proposed_admin_network"},
    {10468, "has_mgmt_bridge_intfc"},
    {13360, "macsa_pool_size"},
    {13843, "aux_limit"},
    {15027, "has_switch"},
    {15726, "total_slots"},
    // pci_device.
    {696, "device_name"},
    {697, "system_id"},
    {698, "platform"},
    {699, "vendor"},
    {700, "device"},
    {701, "device_class"},
    {702, "bus"},
    {703, "slot"},
    {704, "function"},
    {4394, "device_index"},
    {4759, "owner"},
    {5098, "flags"},
    {9152, "hardware_id"},
    {9375, "bandwidth_factor"},
    // switch_domain.
    {712, "switch"},
    {713, "item_713"},
    {714, "item_714"},
    {3465, "module_id"},
    // system_information.
    {2930, "system_id"},
    {2932, "mainboard"},
    {2934, "serial_number"},
    {2938, "part_number"},
    {2939, "memory_size"},
    {2940, "flags"},
    {2941, "product"},
    {2942, "open_reply_34"},
    {2943, "open_reply_35"},
    {2944, "open_reply_36"},
    {2945, "sfp_modules"},
    // chassis.
    {4599, "item_4599"},
    {4600, "chassis_id"},
    {4603, "base_mac"},
    {4604, "first_pool_index"},
    // hardware_version_info and its versions.
    {4913, "key"},
    {4914, "value"},
    {4917, "description"},
    {4918, "versions"},
    {5011, "chassis_slot"},
    {5041, "name"},
    {5042, "kind"},
    // blade.
    {5070, "slot"},
    {8701, "system_id"},
    {15582, "guest_limit"},
    // user_name.
    {5918, "user"},
    // cpu_core and cpu_die.
    {9361, "core"},
    {9362, "die"},
    {9363, "cpu"},
    {9364, "chassis_slot"},
    {9367, "die"},
    {9368, "cpus"},
    {9369, "chassis_slot"},
};

}  // namespace

std::string dravnItemName(uint32_t tag) {
    for (const ItemName& n : kItemNames) {
        if (n.tag == tag) {
            return n.name;
        }
    }
    return dravn_tag_text(tag);
}

}  // namespace HalSim
