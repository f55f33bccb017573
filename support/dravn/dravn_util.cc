// Utilities: tag names, releasing what the library handed out, and the
// address value (the same 20 bytes as the system's own address class, whose
// text parser it uses).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "dravn/dravn_internal.h"
#include "norv/IpAddr.h"

namespace {

struct TagName {
    dravn_tag_t tag;
    const char* name;
};

// The operations, and the objects and items the system sends or reads.
const TagName kNames[] = {
    {1, "call_name"},
    {2, "call_word"},
    {405, "route_mgmt_entry"},
    {643, "interface_stat"},
    {644, "interface_stat_name"},
    {645, "counter_stat"},
    {647, "interface"},
    {648, "interface_name"},
    {679, "platform"},
    {695, "pci_device"},
    {711, "switch_domain"},
    {721, "switch_edge"},
    {2091, "admin_ip"},
    {2122, "db_variable"},
    {2849, "cpu_status"},
    {2853, "chassis_temperature_status"},
    {2856, "chassis_fan_status"},
    {2859, "chassis_power_supply_status"},
    {2900, "result"},
    {2901, "result_code"},
    {2902, "result_text"},
    {2903, "result_operation"},
    {2904, "result_type"},
    {2906, "create"},
    {2908, "modify"},
    {2909, "modify_add"},
    {2910, "modify_delete"},
    {2911, "publication"},
    {2913, "obj_delete"},
    {2916, "hardware_query"},
    {2917, "hardware_query"},
    {2918, "hardware_query"},
    {2919, "query"},
    {2920, "query_reply"},
    {2921, "stats_reset"},
    {2924, "start_transaction"},
    {2926, "end_transaction"},
    {2928, "end_platform_id"},
    {2929, "system_information"},
    {3095, "dravn_status"},
    {3892, "hardware_properties"},
    {4510, "cluster"},
    {4524, "chassis_slot"},
    {4597, "chassis"},
    {4638, "trq_info"},
    {4643, "qbrx"},
    {4912, "hardware_version_info_versions"},
    {4915, "hardware_version_info"},
    {5069, "blade"},
    {5917, "user_name"},
    {8060, "logical_disk"},
    {8151, "disk_bay"},
    {8155, "physical_disk"},
    {9149, "vlan_allowed_vlans"},
    {9159, "trunk_virtual"},
    {9168, "trunk_virtual_mbr"},
    {9258, "interface_to_pci_device"},
    {9360, "cpu_core"},
    {9366, "cpu_die"},
    {9947, "hypervisor_admin_network"},
    {10008, "cpu_die_to_pci_device"},
    {11011, "vlan_allow_info"},
    {14701, "interface_bundle"},
    {14709, "interface_bundle_mbr"},
};

const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// Ones from the top, then zeros only: how many ones; -1 otherwise.
int contiguousOnes(const uint8_t* p, int bytes) {
    int ones = 0;
    bool zeros = false;
    for (int i = 0; i < bytes; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            // Bits are taken from the top of each byte down. Bytes ff ff ff 00 give 24; ff 00 ff
            // 00 give -1, because a one follows a zero; all zeros give 0.
            bool one = ((p[i] >> bit) & 1) != 0;
            if (one && zeros) {
                return -1;
            }
            if (one) {
                ++ones;
            } else {
                zeros = true;
            }
        }
    }
    return ones;
}

}  // namespace

extern "C" {

const char* dravn_tag_text(dravn_tag_t tag) {
    if (tag == 0) {
        return "none";
    }
    // A linear search in which the first match wins; several tags may share one name.
    for (const TagName& n : kNames) {
        if (n.tag == tag) {
            return n.name;
        }
    }
    // Unknown tags are printed into a per-thread buffer, valid until the next unknown tag in that
    // thread. The longest text, "tag_" with ten digits and the terminator, takes 15 of the 24
    // bytes.
    thread_local char text[24];
    std::snprintf(text, sizeof text, "tag_%u", tag);
    return text;
}

void dravn_free(void* p) {
    // Uses std::free, matching the header's rule that strings from the readers may also be
    // released with free.
    std::free(p);
}

void dravn_ip_address_clear(dravn_ip_address_t* a) {
    if (a != nullptr) {
        std::memset(a, 0, sizeof *a);
    }
}

dravn_ip_address_t dravn_ip_address_from_ascii(const char* text) {
    dravn_ip_address_t a;
    // Cleared first, so null, empty or unparsable text returns all zeros. No exception leaves this
    // C entry: on bad_alloc the address is returned as filled so far.
    std::memset(&a, 0, sizeof a);
    if (text == nullptr || *text == '\0') {
        return a;
    }
    try {
        norvcpp::IpAddr ip;
        if (ip.from_string(text)) {
            std::memcpy(a.addr, ip.bytes(), 16);
            a.route_domain = ip.routeDomain();
            // The parser's prefix length is narrowed to the single byte of the wire layout.
            a.prefix_len = static_cast<uint8_t>(ip.prefixLen());
        }
    } catch (const std::bad_alloc&) {
    }
    return a;
}

int dravn_ip_address_is_v4(const dravn_ip_address_t* a) {
    return a != nullptr && std::memcmp(a->addr, kMappedPrefix, 12) == 0;
}

int dravn_ip_address_is_zero(const dravn_ip_address_t* a) {
    static const uint8_t kZero[16] = {};
    return a != nullptr && std::memcmp(a->addr, kZero, 16) == 0;
}

int dravn_ip_address_is_zero_v4(const dravn_ip_address_t* a) {
    static const uint8_t kZero[4] = {};
    // The all-zero address is not IPv4 here, because it lacks the ::ffff prefix, so it gives 0.
    return dravn_ip_address_is_v4(a) && std::memcmp(a->addr + 12, kZero, 4) == 0;
}

int dravn_ip_address_bit_count(const dravn_ip_address_t* a) {
    if (a == nullptr) {
        return -1;
    }
    return dravn_ip_address_is_v4(a) ? contiguousOnes(a->addr + 12, 4) : contiguousOnes(a->addr, 16);
}

dravn_ip_address_t dravn_ip_address_from_bit_count(int bits, int v6) {
    dravn_ip_address_t a;
    std::memset(&a, 0, sizeof a);
    int max = v6 != 0 ? 128 : 32;
    // Out-of-range counts are held to the nearest bound: -5 becomes 0, and 40 with v6 0 becomes
    // 32.
    bits = bits < 0 ? 0 : (bits > max ? max : bits);
    uint8_t* mask = a.addr;
    if (v6 == 0) {
        // The mapped prefix is written so that the mask reads as IPv4 through
        // dravn_ip_address_is_v4 and dravn_ip_address_bit_count.
        std::memcpy(a.addr, kMappedPrefix, 12);
        mask = a.addr + 12;
    }
    for (int i = 0; i < bits; ++i) {
        // Sets bit i counted from the top. For i = 9 that is byte 1, bit 0x80 >> 1 = 0x40, so 24
        // bits in an IPv4 mask give 255.255.255.0.
        mask[i / 8] = static_cast<uint8_t>(mask[i / 8] | (0x80 >> (i % 8)));
    }
    return a;
}

}  // extern "C"
