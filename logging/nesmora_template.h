/* Templates over event keys: literal text with "$name", "${name}" and
 * "${name:default}" variables ("$$" is a dollar sign), compiled once and
 * assembled per event. */
#ifndef NESMORA_TEMPLATE_H
#define NESMORA_TEMPLATE_H

#include <stdbool.h>
#include <stddef.h>

#include "logging/nesmora_buf.h"
#include "logging/nesmora_key.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct nesmora_segment {
    int key;               /* -1 for literal text */
    nesmora_getter getter; /* null for literal text */
    const char* def;       /* default (or literal) text, inside the private copy */
    size_t def_length;
} nesmora_segment_t;

typedef struct nesmora_template {
    size_t count;
    char* text; /* private copy of the template */
    nesmora_segment_t* segments;
} nesmora_template_t;

/* Maps a name of `length` bytes to a key number, or -1. */
typedef int (*nesmora_key_lookup_fn)(const char* name, size_t length);
/* Appends bytes to a buffer (nesmora_buf_append_sanitized fits). */
typedef bool (*nesmora_append_fn)(const char* bytes, size_t length, nesmora_buf_t* buffer);

/* `lookup` null: the key-name table. `getters`: NESMORA_KEY_COUNT entries;
 * a variable whose key has no getter becomes its default text. */
bool nesmora_template_compile(const char* text, nesmora_key_lookup_fn lookup, const nesmora_getter* getters,
                              nesmora_template_t** compiled);
/* Appends every segment through `append`: the getter's value, else the
 * default. False at the first failed append. */
bool nesmora_template_assemble(const nesmora_template_t* compiled, const void* context,
                               nesmora_append_fn append, nesmora_buf_t* buffer);
void nesmora_template_free(nesmora_template_t** compiled);

#ifdef __cplusplus
}
#endif

#endif
