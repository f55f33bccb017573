/* Event keys, value getters and dictionaries of the event destinations.
 *
 * A producer describes one event by a dictionary: an array of
 * NESMORA_KEY_COUNT getters indexed by key, null where it has no value, and a
 * context (its own data) that the getters read. */
#ifndef NESMORA_KEY_H
#define NESMORA_KEY_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum nesmora_key {
    NESMORA_KEY_ACL_RULE_NAME = 0,
    NESMORA_KEY_ACTION = 1,
    NESMORA_KEY_ARCSIGHT_FORMAT = 2, /* private: number of the CEF template */
    NESMORA_KEY_ATTACK_TYPE = 3,
    NESMORA_KEY_TALVO_HOSTNAME = 4,
    NESMORA_KEY_TALVO_MGMT_IP = 5,
    NESMORA_KEY_CLIENT_IP = 6,
    NESMORA_KEY_CLIENT_IP_GEO_LOCATION = 7,
    NESMORA_KEY_CLIENT_PORT = 8,
    NESMORA_KEY_CLIENT_REQUEST_URI = 9,
    NESMORA_KEY_CONFIGURATION_DATE_TIME = 10,
    NESMORA_KEY_CONTEXT_NAME = 11,
    NESMORA_KEY_CONTEXT_TYPE = 12,
    NESMORA_KEY_DATE_TIME = 13,
    NESMORA_KEY_DEST_IP = 14,
    NESMORA_KEY_DEST_PORT = 15,
    NESMORA_KEY_DEVICE_PRODUCT = 16,
    NESMORA_KEY_DEVICE_VENDOR = 17,
    NESMORA_KEY_DEVICE_VERSION = 18,
    NESMORA_KEY_DNS_QUERY_NAME = 19,
    NESMORA_KEY_DNS_QUERY_TYPE = 20,
    NESMORA_KEY_DOS_ATTACK_DETECTION_MODE = 21,
    NESMORA_KEY_DOS_ATTACK_EVENT = 22,
    NESMORA_KEY_DOS_ATTACK_ID = 23,
    NESMORA_KEY_DOS_ATTACK_NAME = 24,
    NESMORA_KEY_DOS_ATTACK_TPS = 25,
    NESMORA_KEY_DOS_DROPPED_REQUESTS_COUNT = 26,
    NESMORA_KEY_DOS_MITIGATION_ACTION = 27,
    NESMORA_KEY_DROP_REASON = 28,
    NESMORA_KEY_NESMORA_SPLUNK_BYPASS = 29, /* private */
    NESMORA_KEY_NESMORA_MSGNO = 30,
    NESMORA_KEY_NESMORA_MSG_NAME = 31,
    NESMORA_KEY_IPINTELLIGENCE_THREAT_NAME = 32,
    NESMORA_KEY_IP_PROTOCOL = 33,
    NESMORA_KEY_LSN_CLIENT_IP = 34,
    NESMORA_KEY_LSN_CLIENT_PORT = 35,
    NESMORA_KEY_LSN_EVENT = 36,
    NESMORA_KEY_LSN_DNAT_STATE = 37,
    NESMORA_KEY_LSN_DNAT_SOURCE_LIST = 38,
    NESMORA_KEY_LSN_DNAT_PREFIX_LIST = 39,
    NESMORA_KEY_LSN_DNAT_PORT_RANGE_MIN = 40,
    NESMORA_KEY_LSN_DNAT_PORT_RANGE_MAX = 41,
    NESMORA_KEY_LSN_DNAT_LOG_VERSION = 42,
    NESMORA_KEY_LSN_RESULT = 43,
    NESMORA_KEY_LSN_ROUTE_DOMAIN = 44,
    NESMORA_KEY_LSN_COMPACT_CLIENT = 45,
    NESMORA_KEY_LSN_COMPACT_TRANS_CLIENT = 46,
    NESMORA_KEY_LSN_COMPACT_DSLITE = 47,
    NESMORA_KEY_MSG_SEVERITY = 48,
    NESMORA_KEY_PARTITION_NAME = 49,
    NESMORA_KEY_PROFILE_NAME = 50,
    NESMORA_KEY_ROUTE_DOMAIN = 51,
    NESMORA_KEY_SESSION_ID = 52,
    NESMORA_KEY_SOURCE_IP = 53,
    NESMORA_KEY_SOURCE_PORT = 54,
    NESMORA_KEY_SYSLOG_DAEMON = 55, /* private: program name */
    NESMORA_KEY_SYSLOG_PRIFAC = 56, /* private: "<priority>" */
    NESMORA_KEY_SYSLOG_SDID = 57,   /* private: structured-data id */
    NESMORA_KEY_PMX_TRQLIB_STATE = 58,
    NESMORA_KEY_VLAN = 59,
    NESMORA_KEY_COUNT = 60
};

typedef struct nesmora_key_info {
    int key;
    const char* enumerator; /* "NESMORA_KEY_..." */
    const char* name;       /* name in templates and key/value output */
    size_t name_length;
    bool is_private; /* steers formatting; never among the public pairs */
} nesmora_key_info_t;

/* Receives one value; `arg` is the argument the getter was given. */
typedef bool (*nesmora_emit_fn)(const char* text, size_t length, void* arg);

/* Calls emit(text, length, emit_arg) for its value and returns true when it
 * produced one (and emit succeeded). A numeric getter (the CEF template
 * number) called with a null emit stores its number into *(unsigned*)emit_arg. */
typedef bool (*nesmora_getter)(int key, const void* context, nesmora_emit_fn emit, void* emit_arg);

/* NESMORA_KEY_COUNT getters indexed by key. */
typedef const nesmora_getter* nesmora_dictionary;

/* False for keys outside 0..59. */
bool nesmora_key_info_for(int key, nesmora_key_info_t* info);
/* Key number of a key name (`length` bytes), or -1. */
int nesmora_key_lookup(const char* name, size_t length);

typedef bool (*nesmora_public_action)(const nesmora_key_info_t* info, nesmora_getter getter, bool first,
                                      void* argument);
/* Hands every public key that has a getter, in key order, to `action`;
 * `first` is true for the first one only. Stops with false at the first
 * action that fails. */
bool nesmora_dictionary_public_do(nesmora_dictionary dictionary, nesmora_public_action action,
                                  void* argument);

/* Index, within the null-terminated list `texts` (all of one length), of the
 * text that `compare` (strncmp-style, 0 = equal) matches with the key's value.
 * False when the key has no value or no text matches. */
bool nesmora_dictionary_mapped(nesmora_dictionary dictionary, int key, const void* context,
                               const char* const* texts, int (*compare)(const char*, const char*, size_t),
                               int* index);
/* The key's value read as a decimal number (digits only; empty gives 0). */
bool nesmora_dictionary_unsigned(nesmora_dictionary dictionary, int key, const void* context,
                                 unsigned long* value);

#ifdef __cplusplus
}
#endif

#endif
