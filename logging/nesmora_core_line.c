/* The dictionary of the core's log lines, read from a nesmora_core_line_t. */
#include <stdio.h>
#include <string.h>

#include "logging/nesmora_dest.h"

/* The context of every getter here is a nesmora_core_line_t. */
static const nesmora_core_line_t* line_of(const void* context) {
    return (const nesmora_core_line_t*)context;
}

/* A null text or emit returns false, so the key yields no value. */
static bool emit_text(const char* text, nesmora_emit_fn emit, void* arg) {
    return text != NULL && emit != NULL && emit(text, strlen(text), arg);
}

static bool core_host(int key, const void* context, nesmora_emit_fn emit, void* arg) {
    (void)key;
    return context != NULL && emit_text(line_of(context)->host, emit, arg);
}

/* For example, a prefix of 4 bytes ending in a blank emits its first 3 bytes. A null or empty
   prefix yields no value. */
static bool core_msgno(int key, const void* context, nesmora_emit_fn emit, void* arg) {
    (void)key;
    const nesmora_core_line_t* c = line_of(context);
    if (c == NULL || c->prefix == NULL || c->prefix_length == 0 || emit == NULL) {
        return false;
    }
    /* the prefix without its trailing blank */
    return emit(c->prefix, c->prefix_length - 1, arg);
}

static bool core_identity(int key, const void* context, nesmora_emit_fn emit, void* arg) {
    (void)key;
    return context != NULL && emit_text(line_of(context)->identity, emit, arg);
}

/* For example, priority 13 is formatted as "<13>", so n is 4 and those 4 bytes are emitted. */
static bool core_priority(int key, const void* context, nesmora_emit_fn emit, void* arg) {
    (void)key;
    if (context == NULL || emit == NULL) {
        return false;
    }
    char text[24];
    int n = snprintf(text, sizeof(text), "<%d>", line_of(context)->priority);
    return n > 0 && emit(text, (size_t)n, arg);
}

/* Keys not listed here stay null, so this dictionary provides only these four. */
const nesmora_getter nesmora_core_line_dictionary[NESMORA_KEY_COUNT] = {
    [NESMORA_KEY_TALVO_HOSTNAME] = core_host,
    [NESMORA_KEY_NESMORA_MSGNO] = core_msgno,
    [NESMORA_KEY_SYSLOG_DAEMON] = core_identity,
    [NESMORA_KEY_SYSLOG_PRIFAC] = core_priority,
};
