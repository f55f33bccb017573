/* Growable byte buffers of the event destinations, and the escaping of values
 * written into them. */
#ifndef NESMORA_BUF_H
#define NESMORA_BUF_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NESMORA_BUF_INLINE 2048u
/* Room past the capacity, so that a sender can add a newline in place. */
#define NESMORA_BUF_SPARE 4u

/* One allocation: the header and the inline storage. `data` points at
 * `storage` until the text outgrows it. Not NUL-terminated. */
typedef struct nesmora_buf {
    char* data;
    size_t capacity;
    size_t length;
    char storage[NESMORA_BUF_INLINE + NESMORA_BUF_SPARE];
} nesmora_buf_t;

/* Every function reports failure (memory exhausted, bad argument) as false. */
bool nesmora_buf_init(nesmora_buf_t** buffer);
bool nesmora_buf_append(nesmora_buf_t* buffer, const char* bytes, size_t length);
bool nesmora_buf_append_buf(nesmora_buf_t* buffer, const nesmora_buf_t* other);
void nesmora_buf_clear(nesmora_buf_t* buffer);
/* Frees the buffer and clears the pointer; a null pointer is ignored. */
void nesmora_buf_free(nesmora_buf_t** buffer);

/* Appends `bytes` with '"' and '\\' behind a backslash, printable ASCII as it
 * is, a newline as "\n" and every other byte as "\xHH" (upper-case hex).
 * The argument order matches an emit function of a value getter. */
bool nesmora_buf_append_sanitized(const char* bytes, size_t length, nesmora_buf_t* buffer);
/* The same, and a backslash in front of every byte for which `predicate` is
 * true (the file log escapes ';'). */
bool nesmora_buf_append_escaped(const char* bytes, size_t length, nesmora_buf_t* buffer,
                                bool (*predicate)(unsigned char byte));

#ifdef __cplusplus
}
#endif

#endif
