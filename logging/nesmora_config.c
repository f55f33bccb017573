/* Reading the publication configuration into a per-thread copy, choosing a
 * rule per message, and handing messages to a publisher's destinations. */
#include "logging/nesmora_config.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Size passed to nesmora_malloc_pool_new for the pool of each configuration copy. */
enum { NESMORA_CONFIG_POOL_SIZE = 4096 };

/* ---- reading the instance ---- */

typedef struct copy_state {
    /* The copy being filled; each part is allocated from its pool. */
    nesmora_config* config;
    /* Set by copier before any list walk. */
    smem_arena* arena;
} copy_state;

/* Returns null when smem_at rejects the range of `words` 32-bit words at `offset`; walkers treat
   that as a broken list and fail the copy. */
static const uint32_t* node_at(const smem_arena* arena, uint32_t offset, uint32_t words) {
    return (const uint32_t*)smem_at(arena, offset, words * 4);
}

/* A list walk never takes more steps than the arena has room for nodes. */
static uint32_t max_steps(const smem_arena* arena) {
    /* For example, an arena of 4096 bytes allows 257 steps, so a list that loops back on itself
       ends the copy with failure instead of running forever. */
    return smem_arena_size(arena) / 16 + 1;
}

/* Offset 0 means the text is absent: *copy stays null and the call succeeds. Otherwise the text
   must resolve in the arena and is duplicated into the pool. */
static int copy_text(copy_state* st, uint32_t offset, char** copy) {
    *copy = NULL;
    if (!offset)
        return 1;
    const char* text = smem_text(st->arena, offset);
    return text && nesmora_malloc_pool_strdup(st->config->pool, text, copy);
}

/* Linear search by name; with duplicate names the first in the list wins, and a null name finds
   nothing. */
static nesmora_pub_conf* find_pub(const nesmora_config* config, const char* name) {
    if (!name)
        return NULL;
    for (nesmora_pub_conf* p = config->publishers; p; p = p->next)
        if (p->name && strcmp(p->name, name) == 0)
            return p;
    return NULL;
}

/* Same search over destinations; the list runs newest first, so a duplicate name finds the last
   one created. */
static nesmora_dest_t* find_dest(const nesmora_config* config, const char* name) {
    if (!name)
        return NULL;
    for (nesmora_dest_t* d = config->dests; d; d = d->next)
        if (d->name && strcmp(d->name, name) == 0)
            return d;
    return NULL;
}

/* Appends through a tail pointer, so publishers keep arena order. On failure the part already
   built stays in the pool and goes when the configuration is destroyed. */
static int copy_publishers(copy_state* st, uint32_t head) {
    nesmora_pub_conf** tail = &st->config->publishers;
    uint32_t steps = max_steps(st->arena);
    /* Each node uses one step; running out while the list continues fails the copy. */
    for (uint32_t off = head; off; --steps) {
        const uint32_t* node = node_at(st->arena, off, NESMORA_PUB_WORDS);
        if (!node || !steps)
            return 0;
        nesmora_pub_conf* p = (nesmora_pub_conf*)nesmora_malloc_pool_malloc(st->config->pool, sizeof *p);
        char* name = NULL;
        if (!p || !copy_text(st, node[NESMORA_PUB_NAME], &name))
            return 0;
        p->name = name;
        *tail = p;
        tail = &p->next;
        off = node[NESMORA_PUB_NEXT];
    }
    return 1;
}

/* Pass in which a destination type is created: those that send through
 * another destination come after the one they send through. */
static int dest_level(uint32_t type) {
    switch (type) {
        case NESMORA_DEST_LOCAL_SYSLOG:
        case NESMORA_DEST_HSL:
        case NESMORA_DEST_FILELOG:
            return 0;
        case NESMORA_DEST_REMOTE_SYSLOG:
            return 1;
        case NESMORA_DEST_SPLUNK:
        case NESMORA_DEST_CEF:
            return 2;
        default:
            /* Unknown types get -1, which matches none of the three passes in copy_dests, so they
               are never copied. */
            return -1;
    }
}

/* One destination node; a node that cannot be used (unknown type, missing
 * inner destination) is skipped, running out of memory fails the copy. */
static int copy_dest(copy_state* st, const uint32_t* node) {
    uint32_t type = node[NESMORA_DEST_TYPE];
    nesmora_dest_settings_t s;
    /* Zeroing leaves every setting that a type does not use null or 0. */
    memset(&s, 0, sizeof s);
    char *name = NULL, *priority = NULL, *program = NULL, *inner = NULL;
    if (!copy_text(st, node[NESMORA_DEST_NAME], &name))
        return 0;
    s.name = name;
    s.type = (int)type;
    switch (type) {
        case NESMORA_DEST_LOCAL_SYSLOG:
        case NESMORA_DEST_REMOTE_SYSLOG:
            if (!copy_text(st, node[NESMORA_DEST_PRIORITY], &priority) ||
                !copy_text(st, node[NESMORA_DEST_PROGRAM], &program))
                return 0;
            s.priority = priority;
            s.program = program;
            s.format = (int)node[NESMORA_DEST_FORMAT];
            s.extra = node[NESMORA_DEST_EXTRA];
            /* A remote syslog whose local byte is 0 sends through another destination named in the
               inner slot. That destination has level 0, so it already exists when this pass runs;
               if it is not found, the node is skipped before anything is allocated. */
            if (type == NESMORA_DEST_REMOTE_SYSLOG && ((const uint8_t*)node)[NESMORA_DEST_LOCAL_BYTE] == 0) {
                const char* via = smem_text(st->arena, node[NESMORA_DEST_INNER]);
                s.via = find_dest(st->config, via);
                if (!s.via)
                    return 1;
            }
            break;
        case NESMORA_DEST_HSL:
            /* The HSL type keeps its pool name in the priority slot. */
            if (!copy_text(st, node[NESMORA_DEST_PRIORITY], &inner))
                return 0;
            s.pool = inner;
            s.protocol = (int)node[NESMORA_DEST_PROTOCOL];
            break;
        case NESMORA_DEST_FILELOG:
            break;
        case NESMORA_DEST_SPLUNK:
        case NESMORA_DEST_CEF:
            /* Splunk and CEF name their inner destination in the priority slot; it is looked up
               among the destinations the earlier passes created. */
            s.via = find_dest(st->config, smem_text(st->arena, node[NESMORA_DEST_PRIORITY]));
            if (!s.via)
                return 1;
            break;
        default:
            return 1;
    }
    /* The destination is allocated only after its settings are complete. */
    nesmora_dest_t* d = (nesmora_dest_t*)nesmora_malloc_pool_malloc(st->config->pool, sizeof *d);
    if (!d)
        return 0;
    /* A destination whose prepare fails is skipped rather than failing the copy; its memory stays
       in the pool. */
    if (!nesmora_dest_prepare(d, &s))
        return 1;
    /* Pushing at the head means find_dest and dest_init_all see the newest destination first. */
    d->next = st->config->dests;
    st->config->dests = d;
    return 1;
}

static int copy_dests(copy_state* st, uint32_t head) {
    /* Three passes over the same list create levels 0, 1 and 2 in turn, each pass with a fresh
       step budget. copier runs this on two lists one after the other, so an outer destination of
       the first list can only find inner ones already created from the first list. */
    for (int level = 0; level <= 2; ++level) {
        uint32_t steps = max_steps(st->arena);
        for (uint32_t off = head; off; --steps) {
            const uint32_t* node = node_at(st->arena, off, NESMORA_DEST_WORDS);
            if (!node || !steps)
                return 0;
            if (dest_level(node[NESMORA_DEST_TYPE]) == level && !copy_dest(st, node))
                return 0;
            off = node[NESMORA_DEST_NEXT];
        }
    }
    return 1;
}

/* The order is descending, so a rule with a specific code comes before one with code 0 (any).
   Among equal codes, a specific module comes before module 0, and then a higher level comes first.
   nesmora_config_rule_for relies on this to try the most specific rules first. */
static int rule_order(const void* a, const void* b) {
    const nesmora_rule* x = (const nesmora_rule*)a;
    const nesmora_rule* y = (const nesmora_rule*)b;
    if (x->code != y->code)
        return x->code > y->code ? -1 : 1;
    if (x->module != y->module)
        return x->module > y->module ? -1 : 1;
    if (x->level != y->level)
        return x->level > y->level ? -1 : 1;
    return 0;
}

/* The first pass only counts and checks the nodes within the step budget, so the array can be
   allocated once in the pool; the second pass fills it. */
static int copy_rules(copy_state* st, uint32_t head) {
    uint32_t count = 0;
    uint32_t steps = max_steps(st->arena);
    for (uint32_t off = head; off; --steps, ++count) {
        const uint32_t* node = node_at(st->arena, off, NESMORA_RULE_WORDS);
        if (!node || !steps)
            return 0;
        off = node[NESMORA_RULE_NEXT];
    }
    /* An empty list leaves rules null and rule_count 0, so no message finds a rule. */
    if (!count)
        return 1;
    nesmora_rule* rules =
        (nesmora_rule*)nesmora_malloc_pool_malloc(st->config->pool, (size_t)count * sizeof(nesmora_rule));
    if (!rules)
        return 0;
    uint32_t i = 0;
    for (uint32_t off = head; off && i < count; ++i) {
        const uint32_t* node = node_at(st->arena, off, NESMORA_RULE_WORDS);
        rules[i].module = node[NESMORA_RULE_MODULE];
        rules[i].level = node[NESMORA_RULE_LEVEL];
        rules[i].code = node[NESMORA_RULE_CODE];
        /* An absent or empty publisher name leaves the rule without a publisher lookup. A
           non-empty name that matches no publisher fails the whole copy, so publishers must be
           copied before rules. */
        if (node[NESMORA_RULE_PUBLISHER]) {
            const char* name = smem_text(st->arena, node[NESMORA_RULE_PUBLISHER]);
            if (!name)
                return 0;
            if (*name) {
                rules[i].publisher = find_pub(st->config, name);
                if (!rules[i].publisher)
                    return 0;
            }
        }
        off = node[NESMORA_RULE_NEXT];
    }
    /* Sorting happens after all entries are filled, since the nodes arrive in arena order. */
    qsort(rules, count, sizeof *rules, rule_order);
    st->config->rules = rules;
    st->config->rule_count = count;
    return 1;
}

/* The first word of a referenced node holds the offset of its name text. */
static const char* node_name(const smem_arena* arena, uint32_t offset) {
    const uint32_t* node = node_at(arena, offset, 1);
    return node ? smem_text(arena, node[0]) : NULL;
}

/* A link whose publisher or destination is not found, for example one skipped by copy_dest, is
   dropped silently; the rest keep arena order. */
static int copy_links(copy_state* st, uint32_t head) {
    nesmora_link** tail = &st->config->links;
    uint32_t steps = max_steps(st->arena);
    for (uint32_t off = head; off; --steps) {
        const uint32_t* node = node_at(st->arena, off, NESMORA_LINK_WORDS);
        if (!node || !steps)
            return 0;
        nesmora_pub_conf* p = find_pub(st->config, node_name(st->arena, node[NESMORA_LINK_PUBLISHER]));
        nesmora_dest_t* d = find_dest(st->config, node_name(st->arena, node[NESMORA_LINK_DEST]));
        if (p && d) {
            nesmora_link* l = (nesmora_link*)nesmora_malloc_pool_malloc(st->config->pool, sizeof *l);
            if (!l)
                return 0;
            l->publisher = p;
            l->dest = d;
            *tail = l;
            tail = &l->next;
        }
        off = node[NESMORA_LINK_NEXT];
    }
    return 1;
}

/* Callback for smem_instances_latest_eval; it copies the newest instance into st->config. */
static int copier(smem_arena* arena, smem_instance* instance, smem_instances* list, void* argument) {
    (void)list;
    copy_state* st = (copy_state*)argument;
    st->arena = arena;
    uint32_t size = smem_instance_size(instance);
    void* data = smem_instance_data(instance);
    /* The instance must hold at least the header words and lie wholly inside the arena before any
       word of it is read. */
    if (size < NESMORA_CFG_WORDS * 4 || !smem_at(arena, smem_offset(arena, data), size))
        return 0;
    const uint32_t* w = (const uint32_t*)data;
    /* Kept so that nesmora_config_out_of_date can tell when a newer instance has been published. */
    st->config->version = smem_instance_version(instance);
    /* The order matters: publishers and destinations must exist before rules and links look them
       up by name. */
    return copy_publishers(st, w[NESMORA_CFG_PUBLISHERS]) && copy_dests(st, w[NESMORA_CFG_DESTS_FIRST]) &&
           copy_dests(st, w[NESMORA_CFG_DESTS_SECOND]) && copy_rules(st, w[NESMORA_CFG_RULES]) &&
           copy_links(st, w[NESMORA_CFG_LINKS]);
}

/* ---- configurations ---- */

static void destroy(nesmora_config* config) {
    /* Destinations were pushed at the head, so the list runs newest first:
     * outer destinations end before the ones they send through. */
    for (nesmora_dest_t* d = config->dests; d; d = d->next)
        nesmora_dest_term(d);
    /* Destinations end before the pool that holds them is released. */
    nesmora_cache_entry_release(&config->entry);
    nesmora_cache_gc();
    nesmora_malloc_pool_release(config->pool);
    free(config);
}

/* Clears the caller's pointer; null or already-released handles are ignored. */
void nesmora_config_release(nesmora_config** config) {
    if (!config || !*config)
        return;
    destroy(*config);
    *config = NULL;
}

/* Stops at the first destination whose init fails, and the load then fails as a whole. */
static int dest_init_all(nesmora_dest_t* d) {
    /* An outer destination's init also readies the one it sends through. */
    for (; d; d = d->next)
        if (!nesmora_dest_init(d))
            return 0;
    return 1;
}

int nesmora_config_load_latest(nesmora_config** out) {
    if (!out)
        return 0;
    nesmora_cache_entry* entry = NULL;
    if (!nesmora_cache_get_latest_entry(&entry))
        return 0;
    const nesmora_shm_segment* seg = nesmora_cache_entry_get_data(entry);
    smem_arena* arena = NULL;
    smem_instances* list = NULL;
    nesmora_config* config = NULL;
    /* Fails when the arena claims more bytes than the cached segment maps. */
    if (!smem_arena_open(seg->address, NULL, &arena) || smem_arena_size(arena) > seg->size ||
        !smem_instances_for(arena, NESMORA_INSTANCES_NAME, sizeof NESMORA_INSTANCES_NAME - 1, &list) ||
        !(config = (nesmora_config*)calloc(1, sizeof *config)) ||
        !(config->pool = nesmora_malloc_pool_new(NESMORA_CONFIG_POOL_SIZE))) {
        /* The pool was never created on this path, so only the config block is freed. */
        if (config)
            free(config);
        nesmora_cache_entry_release(&entry);
        return 0;
    }
    copy_state st = {config, arena};
    /* config->entry is not set yet, so the entry is released here before the config is destroyed. */
    if (!smem_instances_latest_eval(arena, list, copier, &st)) {
        nesmora_cache_entry_release(&entry);
        destroy(config);
        return 0;
    }
    /* From here on the config owns the entry, and destroy releases it. */
    config->entry = entry;
    config->arena = arena;
    config->list = list;
    if (!dest_init_all(config->dests)) {
        destroy(config);
        return 0;
    }
    *out = config;
    return 1;
}

/* A null config counts as out of date, so nesmora_config_current attempts a load. */
int nesmora_config_out_of_date(const nesmora_config* config) {
    return !config || smem_arena_expired(config->arena) ||
           smem_instances_seq_beyond(config->list, config->version);
}

int nesmora_config_find_pub_conf(const nesmora_config* config, const char* name,
                                 nesmora_pub_conf** publisher) {
    /* The returned pointer belongs to that config and is only valid while the config lives. */
    nesmora_pub_conf* p = config ? find_pub(config, name) : NULL;
    if (!p)
        return 0;
    if (publisher)
        *publisher = p;
    return 1;
}

/* Publishers are compared by pointer, so `publisher` must come from the same config. A publisher
   without links returns 1 without calling `action`. */
int nesmora_config_dests_do(const nesmora_config* config, const nesmora_pub_conf* publisher,
                            int (*action)(nesmora_dest_t* dest, void* argument), void* argument) {
    if (!config || !action)
        return 0;
    for (const nesmora_link* l = config->links; l; l = l->next)
        if (l->publisher == publisher && !action(l->dest, argument))
            return 0;
    return 1;
}

/* For example, with the sorted rules {code 0x00050003, level 3} and {code 0, module 5, level 6}, a
   message with code 0x00050003 and level 5 fails the first rule (3 < 5). It matches the second
   rule, because its module is 0x00050003 >> 16 = 5 and 6 >= 5. */
const nesmora_rule* nesmora_config_rule_for(const nesmora_config* config, uint32_t code, int level) {
    if (!config)
        return NULL;
    uint32_t lvl = (uint32_t)level;
    for (uint32_t i = 0; i < config->rule_count; ++i) {
        const nesmora_rule* r = &config->rules[i];
        if (r->level >= lvl && (r->module == 0 || r->module == code >> 16) &&
            (r->code == 0 || r->code == code))
            return r;
    }
    return NULL;
}

/* ---- the thread's copy ---- */

static __thread nesmora_config* thread_config;
/* Set while this thread loads: a destination that logs during its init must
 * not start a second load. */
static __thread int thread_loading;
/* Its destructor releases a thread's configuration when the thread exits. */
static pthread_key_t thread_config_key;
static pthread_once_t thread_config_once = PTHREAD_ONCE_INIT;

/* Clears the thread-local pointer only if it still names the config being released. */
static void thread_config_end(void* value) {
    nesmora_config* config = (nesmora_config*)value;
    if (config == thread_config)
        thread_config = NULL;
    nesmora_config_release(&config);
}

static void thread_config_key_make(void) {
    pthread_key_create(&thread_config_key, thread_config_end);
}

/* The key is created once per process; registering the config with it hands the release over to
   the thread-exit destructor. */
static void thread_config_set(nesmora_config* config) {
    pthread_once(&thread_config_once, thread_config_key_make);
    thread_config = config;
    pthread_setspecific(thread_config_key, config);
}

/* While this thread is loading, the current value (null or the stale copy) is returned without a
   check. */
nesmora_config* nesmora_config_current(void) {
    if (thread_loading)
        return thread_config;
    nesmora_config* fresh = NULL;
    if (!thread_config) {
        thread_loading = 1;
        /* A failed first load leaves the thread without a configuration, and the next call tries
           again. */
        if (nesmora_config_load_latest(&fresh))
            thread_config_set(fresh);
        thread_loading = 0;
    } else if (nesmora_config_out_of_date(thread_config)) {
        thread_loading = 1;
        /* A failed reload keeps the stale copy in use, and the next call tries again. */
        if (nesmora_config_load_latest(&fresh)) {
            nesmora_config* old = thread_config;
            thread_config_set(fresh);
            /* The old copy is released only after the fresh one is installed. */
            nesmora_config_release(&old);
        }
        thread_loading = 0;
    }
    return thread_config;
}

/* ---- delivery ---- */

static int dest_not_busy(nesmora_dest_t* dest, void* argument) {
    int* any = (int*)argument;
    *any = 1;
    return !nesmora_dest_busy(dest);
}

/* Bundles the arguments of dest_deliver for nesmora_config_dests_do. */
typedef struct delivery {
    const nesmora_buf_t* text;
    nesmora_dictionary dictionary;
    const void* context;
} delivery;

/* Each destination gets its own copy of the text, and a null text gives an empty copy. The copy is
   freed after nesmora_dest_log returns. */
static int dest_deliver(nesmora_dest_t* dest, void* argument) {
    const delivery* dl = (const delivery*)argument;
    nesmora_buf_t* copy = NULL;
    if (!nesmora_buf_init(&copy))
        return 0;
    int ok = 0;
    if (!dl->text || nesmora_buf_append_buf(copy, dl->text)) {
        nesmora_record_t record = {dl->dictionary, dl->context, copy};
        ok = nesmora_dest_log(dest, &record);
    }
    nesmora_buf_free(&copy);
    return ok;
}

/* Every destination must be able to take the record before any gets it, so
 * that a busy one sends the whole message to the caller's fallback. */
static int deliver(const nesmora_config* config, const nesmora_pub_conf* publisher, const nesmora_buf_t* text,
                   nesmora_dictionary dictionary, const void* context) {
    int any = 0;
    /* `any` stays 0 when the publisher has no links; returning 0 then lets the caller fall back. */
    if (!nesmora_config_dests_do(config, publisher, dest_not_busy, &any) || !any)
        return 0;
    delivery dl = {text, dictionary, context};
    return nesmora_config_dests_do(config, publisher, dest_deliver, &dl);
}

/* Reports a matching rule without delivering anything; a rule without a publisher means
   suppression. */
int nesmora_publisher_exists_for_nesmora_log(uint32_t code, int level, int* suppress) {
    const nesmora_rule* rule = nesmora_config_rule_for(nesmora_config_current(), code, level);
    if (!rule)
        return 0;
    if (suppress)
        *suppress = rule->publisher == NULL;
    return 1;
}

int nesmora_publisher_dispatch_nesmora_log(uint32_t code, int level, nesmora_buf_t* text,
                                           nesmora_dictionary dictionary, const void* context) {
    nesmora_config* config = nesmora_config_current();
    const nesmora_rule* rule = nesmora_config_rule_for(config, code, level);
    if (!rule)
        return 0;
    /* Suppression counts as handled, so the caller does not fall back. */
    if (!rule->publisher)
        return 1;
    return deliver(config, rule->publisher, text, dictionary, context);
}

/* Copies the NUL-terminated text into a fresh buffer and dispatches it with the line context; the
   buffer is freed either way. */
int nesmora_publisher_offer_core_line(uint32_t code, int level, const char* text, const char* prefix,
                                      int prefix_len, const char* host, const char* identity, int priority) {
    if (!text)
        return 0;
    nesmora_buf_t* buf = NULL;
    if (!nesmora_buf_init(&buf))
        return 0;
    int taken = 0;
    if (nesmora_buf_append(buf, text, strlen(text))) {
        /* A negative or zero prefix_len becomes 0, and core_msgno then produces no value. */
        nesmora_core_line_t line = {prefix, prefix_len > 0 ? (size_t)prefix_len : 0, host, identity,
                                    priority};
        taken = nesmora_publisher_dispatch_nesmora_log(code, level, buf, nesmora_core_line_dictionary, &line);
    }
    nesmora_buf_free(&buf);
    return taken;
}

/* ---- publisher handles ---- */

int nesmora_publisher_open(const char* name, nesmora_publisher** publisher) {
    if (!name || !publisher)
        return 0;
    if (!nesmora_config_find_pub_conf(nesmora_config_current(), name, NULL))
        return 0;
    /* The pool is sized to hold the handle and the copied name. */
    nesmora_malloc_pool* pool = nesmora_malloc_pool_new(strlen(name) + 1 + sizeof(nesmora_publisher));
    if (!pool)
        return 0;
    nesmora_publisher* p = (nesmora_publisher*)nesmora_malloc_pool_malloc(pool, sizeof *p);
    char* copy = NULL;
    if (!p || !nesmora_malloc_pool_strdup(pool, name, &copy)) {
        nesmora_malloc_pool_release(pool);
        return 0;
    }
    p->pool = pool;
    p->name = copy;
    *publisher = p;
    return 1;
}

void nesmora_publisher_close(nesmora_publisher** publisher) {
    if (!publisher || !*publisher)
        return;
    /* The handle itself lives in the pool, so releasing the pool frees it. */
    nesmora_malloc_pool_release((*publisher)->pool);
    *publisher = NULL;
}

int nesmora_publisher_get_name(const nesmora_publisher* publisher, const char** name) {
    if (!publisher || !name)
        return 0;
    *name = publisher->name;
    return 1;
}

/* Fails when the publisher's name is no longer in the current configuration. */
static int publisher_deliver(nesmora_publisher* publisher, const nesmora_buf_t* text,
                             nesmora_dictionary dictionary, const void* context) {
    if (!publisher)
        return 0;
    nesmora_config* config = nesmora_config_current();
    nesmora_pub_conf* pub = NULL;
    if (!nesmora_config_find_pub_conf(config, publisher->name, &pub))
        return 0;
    return deliver(config, pub, text, dictionary, context);
}

/* Adds bytes without escaping, for assembling a template. */
static bool append_plain(const char* bytes, size_t length, nesmora_buf_t* buffer) {
    return nesmora_buf_append(buffer, bytes, length);
}

/* Assembles the template into a fresh buffer, delivers it, and frees the buffer whatever the
   result. */
int nesmora_publisher_log(nesmora_publisher* publisher, const nesmora_template_t* compiled,
                          nesmora_dictionary dictionary, const void* context) {
    if (!publisher || !compiled)
        return 0;
    nesmora_buf_t* buf = NULL;
    if (!nesmora_buf_init(&buf))
        return 0;
    int ok = nesmora_template_assemble(compiled, context, append_plain, buf) &&
             publisher_deliver(publisher, buf, dictionary, context);
    nesmora_buf_free(&buf);
    return ok;
}

int nesmora_publisher_log_buf(nesmora_publisher* publisher, nesmora_buf_t* buffer,
                              nesmora_dictionary dictionary, const void* context) {
    /* On failure the buffer keeps its contents, so the caller can retry or fall back. */
    if (!buffer || !publisher_deliver(publisher, buffer, dictionary, context))
        return 0;
    nesmora_buf_clear(buffer);
    return 1;
}

/* Behaves exactly like nesmora_publisher_log_buf. */
int nesmora_publisher_log_xbuf(nesmora_publisher* publisher, nesmora_buf_t* buffer,
                               nesmora_dictionary dictionary, const void* context) {
    return nesmora_publisher_log_buf(publisher, buffer, dictionary, context);
}
