/* Heap memory of the publication layer: plain blocks and pools whose blocks
 * are all freed at once. */
#ifndef NESMORA_POOL_H
#define NESMORA_POOL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct nesmora_malloc_pool nesmora_malloc_pool;

void* nesmora_malloc(size_t size);
void nesmora_free(void* memory);

/* A pool whose first block has `size` bytes; null when memory is exhausted. */
nesmora_malloc_pool* nesmora_malloc_pool_new(size_t size);
/* Zeroed, suitably aligned memory that lives until the pool is released. */
void* nesmora_malloc_pool_malloc(nesmora_malloc_pool* pool, size_t size);
/* A null text succeeds and gives a null copy. */
int nesmora_malloc_pool_strdup(nesmora_malloc_pool* pool, const char* text, char** copy);
void nesmora_malloc_pool_release(nesmora_malloc_pool* pool);

#ifdef __cplusplus
}
#endif

#endif
