/* Event publication configuration: each thread's private copy of the newest
 * configuration in the publication segment, the filter rules that pick a
 * publisher (or suppression) per message code, module and level, and the
 * hand-over of a message to a publisher's destinations. */
#ifndef NESMORA_CONFIG_H
#define NESMORA_CONFIG_H

#include <stdint.h>

#include "logging/nesmora_buf.h"
#include "logging/nesmora_dest.h"
#include "logging/nesmora_key.h"
#include "logging/nesmora_layout.h"
#include "logging/nesmora_pool.h"
#include "logging/nesmora_shm.h"
#include "logging/nesmora_template.h"
#include "logging/smem.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct nesmora_pub_conf {
    const char* name;
    struct nesmora_pub_conf* next;
} nesmora_pub_conf;

typedef struct nesmora_link {
    nesmora_pub_conf* publisher;
    nesmora_dest_t* dest;
    struct nesmora_link* next;
} nesmora_link;

typedef struct nesmora_rule {
    uint32_t level;
    uint32_t code;               /* 0: any */
    uint32_t module;             /* code >> 16; 0: any */
    nesmora_pub_conf* publisher; /* null: suppress */
} nesmora_rule;

/* A private copy; every part lives in `pool`. */
typedef struct nesmora_config {
    nesmora_malloc_pool* pool;
    nesmora_pub_conf* publishers;
    nesmora_dest_t* dests;
    nesmora_link* links;
    nesmora_rule* rules; /* sorted: code, module, level, each descending */
    uint32_t rule_count;
    nesmora_cache_entry* entry;
    smem_arena* arena;
    smem_instances* list;
    uint32_t version;
} nesmora_config;

int nesmora_config_load_latest(nesmora_config** config);
void nesmora_config_release(nesmora_config** config);
/* True when the arena expired or a newer instance was published. */
int nesmora_config_out_of_date(const nesmora_config* config);
int nesmora_config_find_pub_conf(const nesmora_config* config, const char* name,
                                 nesmora_pub_conf** publisher);
/* Calls action for the destination of every link of the publisher, in link
 * order; stops with failure at the first action that fails. */
int nesmora_config_dests_do(const nesmora_config* config, const nesmora_pub_conf* publisher,
                            int (*action)(nesmora_dest_t* dest, void* argument), void* argument);
/* The first rule, in the sorted order, that covers (code, level); or null. */
const nesmora_rule* nesmora_config_rule_for(const nesmora_config* config, uint32_t code, int level);
/* The calling thread's configuration, brought up to date; null when there is
 * none. */
nesmora_config* nesmora_config_current(void);

/* Used by the core. */
int nesmora_publisher_exists_for_nesmora_log(uint32_t code, int level, int* suppress);
/* 0: no rule (the caller falls back); 1: suppressed or delivered; 0 also when
 * the delivery failed. */
int nesmora_publisher_dispatch_nesmora_log(uint32_t code, int level, nesmora_buf_t* text,
                                           nesmora_dictionary dictionary, const void* context);
/* The core's offer of one line that goes to no standard stream: builds the
 * text buffer and the core-line dictionary over prefix, host name, identity
 * and priority, and dispatches. */
int nesmora_publisher_offer_core_line(uint32_t code, int level, const char* text, const char* prefix,
                                      int prefix_len, const char* host, const char* identity, int priority);

/* Offered to event-producing programs. */
typedef struct nesmora_publisher {
    nesmora_malloc_pool* pool;
    char* name;
} nesmora_publisher;

int nesmora_publisher_open(const char* name, nesmora_publisher** publisher);
void nesmora_publisher_close(nesmora_publisher** publisher);
int nesmora_publisher_get_name(const nesmora_publisher* publisher, const char** name);
int nesmora_publisher_log(nesmora_publisher* publisher, const nesmora_template_t* compiled,
                          nesmora_dictionary dictionary, const void* context);
/* Delivers a prepared buffer and empties it when the delivery succeeded. */
int nesmora_publisher_log_buf(nesmora_publisher* publisher, nesmora_buf_t* buffer,
                              nesmora_dictionary dictionary, const void* context);
int nesmora_publisher_log_xbuf(nesmora_publisher* publisher, nesmora_buf_t* buffer,
                               nesmora_dictionary dictionary, const void* context);

#ifdef __cplusplus
}
#endif

#endif
