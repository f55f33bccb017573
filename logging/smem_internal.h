/* Word layout of the arena structures and helpers shared by the smem files. */
#ifndef SMEM_INTERNAL_H
#define SMEM_INTERNAL_H

#include "logging/smem.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Arena header words. Words 0..11 are also the first page's descriptor. */
enum {
    SMEM_H_LOCK = 12,
    SMEM_H_READY = 13, /* first byte */
    SMEM_H_NEXT_FREE = 14,
    SMEM_H_END = 16,
    SMEM_H_SMALL = 18,
    SMEM_H_DESCPAGES = 20,
    SMEM_H_COOKIE = 22,
    SMEM_H_LARGE = 24
};

/* Page descriptor words. */
enum {
    SMEM_D_START = 0,
    SMEM_D_END = 2,
    SMEM_D_FREELIST = 4,
    SMEM_D_CURSOR = 6,
    SMEM_D_END2 = 8,
    SMEM_D_NEXT = 10
};

/* Pool header words. */
enum { SMEM_P_PAGES = 0, SMEM_P_ARENA = 2 };

/* Directory words: the entry pool, then 16 slots of {first entry, reserved}. */
enum { SMEM_DIR_POOL = 0, SMEM_DIR_SLOT0 = 2 };

/* Directory entry words; the instance list starts at word 6. */
enum { SMEM_E_NAME = 0, SMEM_E_NAMELEN = 2, SMEM_E_LIST = 6, SMEM_E_NEXT = 12 };

/* Instance list words, relative to the list. */
enum { SMEM_L_SEQ = 0, SMEM_L_NEWEST = 2, SMEM_L_READERS = 4 };

/* Instance header words. Words 2 and 3 hold the writer's handle address
 * (process memory, low word first). */
enum {
    SMEM_I_VERSION = 0,
    SMEM_I_HANDLE_LO = 2,
    SMEM_I_HANDLE_HI = 3,
    SMEM_I_POOL = 4,
    SMEM_I_SIZE = 6,
    SMEM_I_REFS = 8,
    SMEM_I_NEXT = 10
};

static inline uint32_t* smem_words(const void* p) {
    return (uint32_t*)p;
}
static inline uint32_t smem_load(const uint32_t* w) {
    return __atomic_load_n(w, __ATOMIC_ACQUIRE);
}
static inline void smem_store(uint32_t* w, uint32_t v) {
    __atomic_store_n(w, v, __ATOMIC_RELEASE);
}
static inline int smem_cas(uint32_t* w, uint32_t expected, uint32_t desired) {
    return __atomic_compare_exchange_n(w, &expected, desired, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}
static inline uint32_t smem_add(uint32_t* w, uint32_t v) {
    return __atomic_add_fetch(w, v, __ATOMIC_ACQ_REL);
}
static inline uint32_t smem_sub(uint32_t* w, uint32_t v) {
    return __atomic_sub_fetch(w, v, __ATOMIC_ACQ_REL);
}

/* The writer arena (created in this process) that contains address, or null. */
smem_arena* smem_arena_containing(const void* address, int* writer);
/* Reports a broken consistency check; the caller then fails its operation. */
void smem_internal_error(const char* check);
/* Allocates a page of at least size bytes; gives its descriptor or null. */
uint32_t* smem_page_alloc(smem_arena* arena, uint32_t size);
void smem_count(int which, long delta);
enum { SMEM_COUNT_OBJECTS, SMEM_COUNT_HANDLES, SMEM_COUNT_INSTANCES };

#ifdef __cplusplus
}
#endif

#endif
