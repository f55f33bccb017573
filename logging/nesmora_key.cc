// The event key table and the walks over a producer's dictionary.
#include "logging/nesmora_key.h"

#include <cstring>

#include "logging/nesmora_buf.h"

namespace {

// One row per key, at the index of that key's enum value, so the enum in the header and this table
// must be changed together.
struct KeyRow {
    const char* enumerator;
    // The name that nesmora_key_lookup matches and that templates use as the variable name. It can
    // differ from the enumerator's tail: NESMORA_KEY_TALVO_HOSTNAME has the name "hostname".
    const char* name;
    // Private keys still resolve through lookup and info_for, but nesmora_dictionary_public_do
    // skips them.
    bool is_private;
};

// Indexed directly by key number. Lookups walk it front to back, so the first row whose name
// matches wins.
const KeyRow kKeys[NESMORA_KEY_COUNT] = {
    {"NESMORA_KEY_ACL_RULE_NAME", "acl_rule_name", false},
    {"NESMORA_KEY_ACTION", "action", false},
    {"NESMORA_KEY_ARCSIGHT_FORMAT", "arcsight_format", true},
    {"NESMORA_KEY_ATTACK_TYPE", "attack_type", false},
    {"NESMORA_KEY_TALVO_HOSTNAME", "hostname", false},
    {"NESMORA_KEY_TALVO_MGMT_IP", "talvo_mgmt_ip", false},
    {"NESMORA_KEY_CLIENT_IP", "client_ip", false},
    {"NESMORA_KEY_CLIENT_IP_GEO_LOCATION", "client_ip_geo_location", false},
    {"NESMORA_KEY_CLIENT_PORT", "client_port", false},
    {"NESMORA_KEY_CLIENT_REQUEST_URI", "client_request_uri", false},
    {"NESMORA_KEY_CONFIGURATION_DATE_TIME", "configuration_date_time", false},
    {"NESMORA_KEY_CONTEXT_NAME", "context_name", false},
    {"NESMORA_KEY_CONTEXT_TYPE", "context_type", false},
    {"NESMORA_KEY_DATE_TIME", "date_time", false},
    {"NESMORA_KEY_DEST_IP", "dest_ip", false},
    {"NESMORA_KEY_DEST_PORT", "dest_port", false},
    {"NESMORA_KEY_DEVICE_PRODUCT", "device_product", false},
    {"NESMORA_KEY_DEVICE_VENDOR", "device_vendor", false},
    {"NESMORA_KEY_DEVICE_VERSION", "device_version", false},
    {"NESMORA_KEY_DNS_QUERY_NAME", "dns_query_name", false},
    {"NESMORA_KEY_DNS_QUERY_TYPE", "dns_query_type", false},
    {"NESMORA_KEY_DOS_ATTACK_DETECTION_MODE", "dos_attack_detection_mode", false},
    {"NESMORA_KEY_DOS_ATTACK_EVENT", "dos_attack_event", false},
    {"NESMORA_KEY_DOS_ATTACK_ID", "dos_attack_id", false},
    {"NESMORA_KEY_DOS_ATTACK_NAME", "dos_attack_name", false},
    {"NESMORA_KEY_DOS_ATTACK_TPS", "dos_attack_tps", false},
    {"NESMORA_KEY_DOS_DROPPED_REQUESTS_COUNT", "dos_dropped_requests_count", false},
    {"NESMORA_KEY_DOS_MITIGATION_ACTION", "dos_mitigation_action", false},
    {"NESMORA_KEY_DROP_REASON", "drop_reason", false},
    {"NESMORA_KEY_NESMORA_SPLUNK_BYPASS", "nesmora_splunk_bypass", true},
    {"NESMORA_KEY_NESMORA_MSGNO", "nesmora_msgno", false},
    {"NESMORA_KEY_NESMORA_MSG_NAME", "nesmora_msg_name", false},
    {"NESMORA_KEY_IPINTELLIGENCE_THREAT_NAME", "ip_intelligence_threat_name", false},
    {"NESMORA_KEY_IP_PROTOCOL", "ip_protocol", false},
    {"NESMORA_KEY_LSN_CLIENT_IP", "lsn_translated_client_ip", false},
    {"NESMORA_KEY_LSN_CLIENT_PORT", "lsn_translated_client_port", false},
    {"NESMORA_KEY_LSN_EVENT", "lsn_event", false},
    {"NESMORA_KEY_LSN_DNAT_STATE", "lsn_dnat_state", false},
    {"NESMORA_KEY_LSN_DNAT_SOURCE_LIST", "lsn_dnat_source_list", false},
    {"NESMORA_KEY_LSN_DNAT_PREFIX_LIST", "lsn_dnat_prefix_list", false},
    {"NESMORA_KEY_LSN_DNAT_PORT_RANGE_MIN", "lsn_dnat_port_range_min", false},
    {"NESMORA_KEY_LSN_DNAT_PORT_RANGE_MAX", "lsn_dnat_port_range_max", false},
    {"NESMORA_KEY_LSN_DNAT_LOG_VERSION", "lsn_dnat_log_version", false},
    {"NESMORA_KEY_LSN_RESULT", "lsn_result", false},
    {"NESMORA_KEY_LSN_ROUTE_DOMAIN", "lsn_translated_route_domain", false},
    {"NESMORA_KEY_LSN_COMPACT_CLIENT", "cli", false},
    {"NESMORA_KEY_LSN_COMPACT_TRANS_CLIENT", "nat", false},
    {"NESMORA_KEY_LSN_COMPACT_DSLITE", "dslite", false},
    {"NESMORA_KEY_MSG_SEVERITY", "severity", false},
    {"NESMORA_KEY_PARTITION_NAME", "partition_name", false},
    {"NESMORA_KEY_PROFILE_NAME", "profile_name", false},
    {"NESMORA_KEY_ROUTE_DOMAIN", "route_domain", false},
    {"NESMORA_KEY_SESSION_ID", "session_id", false},
    {"NESMORA_KEY_SOURCE_IP", "source_ip", false},
    {"NESMORA_KEY_SOURCE_PORT", "source_port", false},
    {"NESMORA_KEY_SYSLOG_DAEMON", "syslog_daemon", true},
    {"NESMORA_KEY_SYSLOG_PRIFAC", "syslog_prifac", true},
    {"NESMORA_KEY_SYSLOG_SDID", "syslog_sid", true},
    {"NESMORA_KEY_PMX_TRQLIB_STATE", "pmx_trqlib_state", false},
    {"NESMORA_KEY_VLAN", "vlan", false},
};

// Collects one value for the walks below.
bool emitToBuf(const char* text, size_t length, void* arg) {
    // Passed as the getter's emit callback with the buffer as `arg`. A false return from the
    // append goes back to the getter, which by its contract then returns false.
    return nesmora_buf_append(static_cast<nesmora_buf_t*>(arg), text, length);
}

// The key's value into a fresh buffer; null when there is none.
nesmora_buf_t* valueOf(nesmora_dictionary dictionary, int key, const void* context) {
    // A bad key, a null dictionary and a key the producer left without a getter all read the same
    // way: as no value.
    if (dictionary == nullptr || key < 0 || key >= NESMORA_KEY_COUNT || dictionary[key] == nullptr) {
        return nullptr;
    }
    nesmora_buf_t* b = nullptr;
    // Each call gets its own buffer, so values of different keys never mix. The caller owns the
    // buffer and releases it with nesmora_buf_free.
    if (!nesmora_buf_init(&b)) {
        return nullptr;
    }
    // The getter reads `context` and feeds its text through emitToBuf. A false return means either
    // no value or a failed append, and in both cases the buffer is released.
    if (!dictionary[key](key, context, emitToBuf, b)) {
        nesmora_buf_free(&b);
    }
    return b;
}

}  // namespace

extern "C" {

// Copies the table row into `info`. name_length is measured with strlen on every call rather than
// stored in the table.
bool nesmora_key_info_for(int key, nesmora_key_info_t* info) {
    if (key < 0 || key >= NESMORA_KEY_COUNT || info == nullptr) {
        return false;
    }
    info->key = key;
    info->enumerator = kKeys[key].enumerator;
    info->name = kKeys[key].name;
    info->name_length = std::strlen(kKeys[key].name);
    info->is_private = kKeys[key].is_private;
    return true;
}

// A linear search over all 60 rows that compares lengths first. Because of that, "client" does not
// match "client_ip", and `name` need not be NUL-terminated.
int nesmora_key_lookup(const char* name, size_t length) {
    if (name == nullptr) {
        return -1;
    }
    for (int k = 0; k < NESMORA_KEY_COUNT; ++k) {
        if (std::strlen(kKeys[k].name) == length && std::memcmp(kKeys[k].name, name, length) == 0) {
            return k;
        }
    }
    return -1;
}

bool nesmora_dictionary_public_do(nesmora_dictionary dictionary, nesmora_public_action action,
                                  void* argument) {
    if (dictionary == nullptr || action == nullptr) {
        return false;
    }
    // Lets the action write a separator before every pair except the first. It turns false only
    // after an action has run, so skipped private or absent keys never use it up.
    bool first = true;
    for (int k = 0; k < NESMORA_KEY_COUNT; ++k) {
        // Private keys and keys the producer left null are passed over without calling the action.
        if (kKeys[k].is_private || dictionary[k] == nullptr) {
            continue;
        }
        nesmora_key_info_t info;
        // This call cannot fail: k is in range and `info` is a local.
        nesmora_key_info_for(k, &info);
        // A failing action ends the walk at once; actions that already ran are not undone.
        if (!action(&info, dictionary[k], first, argument)) {
            return false;
        }
        first = false;
    }
    return true;
}

bool nesmora_dictionary_mapped(nesmora_dictionary dictionary, int key, const void* context,
                               const char* const* texts, int (*compare)(const char*, const char*, size_t),
                               int* index) {
    // These checks come before valueOf so that no buffer is built for a call that would be
    // rejected.
    if (texts == nullptr || compare == nullptr || index == nullptr) {
        return false;
    }
    nesmora_buf_t* value = valueOf(dictionary, key, context);
    if (value == nullptr) {
        return false;
    }
    bool found = false;
    // `texts` must end with a null pointer; an empty list gives false. Example: with
    // {"tcp","udp",null}, the value "udp" gives index 1. The value "udpx" has length 4, fails the
    // length test against both texts, and gives false.
    for (int i = 0; texts[i] != nullptr; ++i) {
        // A longer value that merely starts like a text is no match.
        if (std::strlen(texts[i]) == value->length && compare(value->data, texts[i], value->length) == 0) {
            *index = i;
            // The first matching text wins, so duplicates in `texts` resolve to the lower index.
            found = true;
            break;
        }
    }
    // Freed on both the found and not-found paths; *index is written only on a match.
    nesmora_buf_free(&value);
    return found;
}

bool nesmora_dictionary_unsigned(nesmora_dictionary dictionary, int key, const void* context,
                                 unsigned long* value) {
    if (value == nullptr) {
        return false;
    }
    nesmora_buf_t* text = valueOf(dictionary, key, context);
    if (text == nullptr) {
        return false;
    }
    // Example: "4096" builds 4, 40, 409, 4096. "12a" stops at 'a' and leaves *value untouched. An
    // empty value skips the loop and yields 0.
    unsigned long v = 0;
    bool ok = true;
    for (size_t i = 0; i < text->length && ok; ++i) {
        const char c = text->data[i];
        // For a non-digit this may wrap to a huge value. The tests on c come first in the ||, so d
        // is used only for real digits.
        const unsigned long d = static_cast<unsigned long>(c - '0');
        // v*10+d would exceed ULONG_MAX exactly when v is greater than (ULONG_MAX - d) / 10. The
        // test therefore rejects the digit before multiplying, instead of detecting wraparound
        // afterwards.
        if (c < '0' || c > '9' || v > (~0ul - d) / 10) {
            ok = false;  // not a digit, or too large to hold
        } else {
            v = v * 10 + d;
        }
    }
    // Released whether parsing succeeded or not.
    nesmora_buf_free(&text);
    // On failure *value keeps whatever it held before.
    if (ok) {
        *value = v;
    }
    return ok;
}

}  // extern "C"
