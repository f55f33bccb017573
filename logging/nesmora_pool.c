/* Pools: a chain of blocks, carved front to back, freed as a whole. */
#include "logging/nesmora_pool.h"

#include <stdalign.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* The smallest block nesmora_malloc_pool_malloc creates when it needs one, so many small requests
   share one malloc. */
enum { NESMORA_POOL_MIN_BLOCK = 1024 };

typedef struct nesmora_pool_block {
    struct nesmora_pool_block* next;
    size_t size;
    size_t used;
    /* Aligned to max_align_t. Every piece is rounded to that alignment, so each piece starts
       aligned for any object. */
    alignas(max_align_t) unsigned char data[];
} nesmora_pool_block;

struct nesmora_malloc_pool {
    /* The newest block is the head and only the head is carved. Space left in older blocks is
       never reused once a new block is pushed. */
    nesmora_pool_block* blocks; /* the block being carved first */
};

void* nesmora_malloc(size_t size) {
    return malloc(size);
}

void nesmora_free(void* memory) {
    free(memory);
}

static nesmora_pool_block* block_new(size_t size) {
    /* Keeps the header size plus `size` from wrapping around before malloc. */
    if (size > SIZE_MAX - sizeof(nesmora_pool_block))
        return NULL;
    nesmora_pool_block* b = (nesmora_pool_block*)malloc(sizeof *b + size);
    if (!b)
        return NULL;
    b->next = NULL;
    b->size = size;
    b->used = 0;
    return b;
}

nesmora_malloc_pool* nesmora_malloc_pool_new(size_t size) {
    nesmora_malloc_pool* pool = (nesmora_malloc_pool*)malloc(sizeof *pool);
    if (!pool)
        return NULL;
    pool->blocks = block_new(size);
    if (!pool->blocks) {
        free(pool);
        return NULL;
    }
    return pool;
}

void* nesmora_malloc_pool_malloc(nesmora_malloc_pool* pool, size_t size) {
    if (!pool)
        return NULL;
    const size_t align = alignof(max_align_t);
    if (size > SIZE_MAX - align)
        return NULL;
    /* Rounds up to a multiple of the alignment, which is a power of two. With an alignment of 16,
       size 5 gives 16 and size 17 gives 32. Size 0 gives 0 and returns the current end without
       using any space. */
    size_t need = (size + align - 1) & ~(align - 1);
    nesmora_pool_block* b = pool->blocks;
    /* When the head lacks room, a new block of max(need, 1024) bytes becomes the head and the
       request is carved from it. */
    if (b->size - b->used < need) {
        b = block_new(need > NESMORA_POOL_MIN_BLOCK ? need : NESMORA_POOL_MIN_BLOCK);
        if (!b)
            return NULL;
        b->next = pool->blocks;
        pool->blocks = b;
    }
    void* p = b->data + b->used;
    b->used += need;
    /* Zeroes the whole rounded piece, because block memory comes from malloc uncleared. */
    memset(p, 0, need);
    return p;
}

int nesmora_malloc_pool_strdup(nesmora_malloc_pool* pool, const char* text, char** copy) {
    if (!copy)
        return 0;
    if (!text) {
        *copy = NULL;
        return 1;
    }
    size_t len = strlen(text);
    char* p = (char*)nesmora_malloc_pool_malloc(pool, len + 1);
    if (!p)
        return 0;
    memcpy(p, text, len + 1);
    *copy = p;
    return 1;
}

void nesmora_malloc_pool_release(nesmora_malloc_pool* pool) {
    if (!pool)
        return;
    /* Frees every block from the head along `next`, then the pool itself. Every pointer the pool
       handed out is invalid afterwards. */
    for (nesmora_pool_block* b = pool->blocks; b;) {
        nesmora_pool_block* next = b->next;
        free(b);
        b = next;
    }
    free(pool);
}
