/* Event destinations: the six kinds that turn an event record into bytes for
 * the collectors (local and remote syslog, high-speed logging, file log,
 * key/value text and CEF).
 *
 * Hand-over from publication routing
 * ----------------------------------
 * The configuration copy owns the destination records (e.g. in its pool):
 *   1. nesmora_dest_prepare(dest, &settings) fills one record from the
 *      configured node (strings are referenced, not copied; `via` must point
 *      at an already prepared record for types 1, 4 and 5);
 *   2. nesmora_dest_init(dest) once per record, in list order;
 *   3. per message: nesmora_dest_busy() on every destination of the
 *      publisher, then nesmora_dest_log(dest, &record) with a fresh text
 *      buffer per destination;
 *   4. nesmora_dest_term(dest) when the copy is released.
 * Records are used by one thread (channels and sockets are per thread). */
#ifndef NESMORA_DEST_H
#define NESMORA_DEST_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "logging/nesmora_buf.h"
#include "logging/nesmora_key.h"
#include "logging/nesmora_transport.h"

#ifdef __cplusplus
extern "C" {
#endif

enum nesmora_dest_type {
    NESMORA_DEST_LOCAL_SYSLOG = 0,
    NESMORA_DEST_REMOTE_SYSLOG = 1,
    NESMORA_DEST_HSL = 2,
    NESMORA_DEST_FILELOG = 3,
    NESMORA_DEST_SPLUNK = 4,
    NESMORA_DEST_CEF = 5,
    NESMORA_DEST_TYPE_COUNT = 6
};

enum nesmora_syslog_format {
    NESMORA_SYSLOG_RFC5424 = 0,
    NESMORA_SYSLOG_TRADITIONAL = 1,
    NESMORA_SYSLOG_TRADITIONAL2 = 2
};

/* One event: the getters, the producer's data they read, the message text. */
typedef struct nesmora_record {
    nesmora_dictionary dictionary;
    const void* context;
    const nesmora_buf_t* text;
} nesmora_record_t;

typedef struct nesmora_dest nesmora_dest_t;

typedef struct nesmora_dest_ops {
    bool (*init)(nesmora_dest_t* dest);
    bool (*busy)(nesmora_dest_t* dest); /* true: cannot take a record now */
    bool (*log)(nesmora_dest_t* dest, const nesmora_record_t* record);
    void (*term)(nesmora_dest_t* dest);
} nesmora_dest_ops_t;

struct nesmora_dest {
    const char* name;
    int type;
    bool initialised;
    uint32_t word; /* type-specific word */
    nesmora_dest_t* next;
    union {
        struct { /* types 0 and 1 */
            uint32_t extra;
            int format; /* enum nesmora_syslog_format */
            const char* priority;
            const char* program;
            nesmora_dest_t* via; /* type 1 */
        } syslog;
        struct { /* type 2 */
            const char* pool;
            int protocol; /* enum nesmora_transport */
            nesmora_hsl_handle_t* handle;
        } hsl;
        struct { /* types 4 and 5 */
            nesmora_dest_t* via;
        } fmt;
    } u;
};

/* The fields of one configured destination node. */
typedef struct nesmora_dest_settings {
    const char* name;
    int type;             /* enum nesmora_dest_type */
    uint32_t extra;       /* syslog: the further configured value */
    int format;           /* syslog */
    const char* priority; /* syslog: e.g. "<134>" */
    const char* program;  /* syslog */
    const char* pool;     /* high-speed logging */
    int protocol;         /* high-speed logging */
    nesmora_dest_t* via;  /* remote syslog, key/value, CEF */
} nesmora_dest_settings_t;

/* Operations of each type (types 0 to 4 exported by these names). */
extern const nesmora_dest_ops_t nesmora_local_syslog_destination;
extern const nesmora_dest_ops_t nesmora_remote_syslog_destination;
extern const nesmora_dest_ops_t nesmora_hsl_destination;
extern const nesmora_dest_ops_t nesmora_fslog_destination;
extern const nesmora_dest_ops_t nesmora_splunk_destination;
extern const nesmora_dest_ops_t nesmora_cef_destination;
/* Null for types above 5. */
const nesmora_dest_ops_t* nesmora_dest_ops_for(int type);

/* Hand-over: fills `dest` from `settings`, not yet initialised. False for an
 * unknown type or a missing inner destination where the type needs one. */
bool nesmora_dest_prepare(nesmora_dest_t* dest, const nesmora_dest_settings_t* settings);

/* Runs init only when not initialised and keeps its result as the flag. */
bool nesmora_dest_init(nesmora_dest_t* dest);
bool nesmora_dest_busy(nesmora_dest_t* dest);
bool nesmora_dest_log(nesmora_dest_t* dest, const nesmora_record_t* record);
/* Runs term only when initialised and clears the flag. */
void nesmora_dest_term(nesmora_dest_t* dest);

/* The dictionary of core log lines: hostname, nesmora_msgno (the prefix
 * without its trailing blank), syslog_daemon (the identity) and
 * syslog_prifac ("<priority>"), read from this context. */
typedef struct nesmora_core_line {
    const char* prefix;
    size_t prefix_length;
    const char* host;
    const char* identity;
    int priority;
} nesmora_core_line_t;
extern const nesmora_getter nesmora_core_line_dictionary[NESMORA_KEY_COUNT];

/* Wall-clock seconds for the stamps of every format (the C time function
 * unless a clock is installed); also stored through `t` when not null. */
time_t event_time(time_t* t);
typedef time_t (*nesmora_clock_fn)(void);
/* Installs `clock` (null: the C time function again); returns the previous. */
nesmora_clock_fn nesmora_set_clock(nesmora_clock_fn clock);

void nesmora_puts(const char* text);

#ifdef __cplusplus
}
#endif

#endif
