/* The directory of named instance lists, versioned instances, their
 * publication and their collection. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "logging/smem_internal.h"

/* Once smem_map_gc finishes, it prints counter stats only when the live instance count is above
   this value. */
enum { SMEM_GC_STATS_ABOVE = 10000 };

/* Allocates the directory as the first block of a new pool sized SMEM_DIRECTORY_SIZE and returns 0
   if that fails. The pool's offset is saved in the directory so that entry_create can later take
   entries and name copies from the same pool. The directory pointer is written only when the
   caller asks for it. */
int smem_publisher_init(smem_arena* arena, void** directory) {
    smem_pool* pool = NULL;
    uint32_t* dir = (uint32_t*)smem_pool_new(arena, SMEM_DIRECTORY_SIZE, &pool);
    if (!dir)
        return 0;
    dir[SMEM_DIR_POOL] = smem_offset(arena, pool);
    if (directory)
        *directory = dir;
    return 1;
}

/* Steps along one slot's chain are bounded by what the arena can hold, so a
 * damaged chain cannot keep a reader walking for ever. */
static uint32_t max_entries(const smem_arena* arena) {
    /* The + 1 allows at least one step even when the arena is smaller than one entry. For example,
       a 4096-byte arena with 64-byte entries allows 65 steps. */
    return smem_arena_size(arena) / SMEM_ENTRY_SIZE + 1;
}

static uint32_t* entry_find(smem_arena* arena, uint32_t* dir, const char* name, uint32_t length) {
    /* The name's length picks the slot, and each slot takes two words. If SMEM_DIRECTORY_SLOTS is
       16, a 20-byte name uses slot 4 at word 2 + 2 * 4 = 10. Names of different lengths can share
       a slot, so the chain is searched by length and then by bytes. */
    uint32_t off = smem_load(&dir[SMEM_DIR_SLOT0 + 2 * (length % SMEM_DIRECTORY_SLOTS)]);
    for (uint32_t steps = max_entries(arena); off && steps; --steps) {
        uint32_t* e = (uint32_t*)smem_at(arena, off, SMEM_ENTRY_SIZE);
        /* An offset that smem_at cannot resolve ends the search as not found instead of reading
           outside the arena. */
        if (!e)
            return NULL;
        if (e[SMEM_E_NAMELEN] == length) {
            const char* stored = (const char*)smem_at(arena, e[SMEM_E_NAME], length);
            /* Names are compared by length and bytes, not by a terminating NUL. A zero-length name
               matches even when smem_at gives no pointer for its zero-byte name. */
            if ((stored || length == 0) && memcmp(stored ? stored : "", name, length) == 0)
                return e;
        }
        off = smem_load(&e[SMEM_E_NEXT]);
    }
    return NULL;
}

/* Only looks up an existing list and never creates one. It returns 0 until some writer has
   published under this name, and the list it gives points into the entry inside the arena. */
int smem_instances_for(smem_arena* arena, const char* name, uint32_t length, smem_instances** list) {
    if (!arena || !name || !list)
        return 0;
    uint32_t* dir = (uint32_t*)smem_arena_cookie(arena);
    if (!dir)
        return 0;
    uint32_t* e = entry_find(arena, dir, name, length);
    if (!e)
        return 0;
    *list = (smem_instances*)&e[SMEM_E_LIST];
    return 1;
}

/* Runs the callback on the newest instance while holding a reference on it, so the collector
   cannot free it during the call. Returns 0 when no instance is published, and otherwise returns
   the callback's result. */
int smem_instances_latest_eval(smem_arena* arena, smem_instances* list, smem_eval_fn function,
                               void* argument) {
    if (!arena || !list || !function)
        return 0;
    uint32_t* l = smem_words(list);
    /* The readers count keeps the collector away from this list between
     * taking the newest instance and holding a reference on it. */
    smem_add(&l[SMEM_L_READERS], 1);
    uint32_t* inst = (uint32_t*)smem_at(arena, smem_load(&l[SMEM_L_NEWEST]), SMEM_INSTANCE_HEADER_SIZE);
    if (inst)
        smem_add(&inst[SMEM_I_REFS], 1);
    smem_sub(&l[SMEM_L_READERS], 1);
    /* The readers count has already been dropped at this point, so the failure path leaves the
       list as it was. */
    if (!inst)
        return 0;
    int result = function(arena, (smem_instance*)inst, list, argument);
    /* The reference is dropped here, so the callback must not keep the instance pointer after it
       returns. */
    smem_sub(&inst[SMEM_I_REFS], 1);
    return result;
}

/* Publishing sets each version to the new sequence value. Suppose a caller last saw version 3:
   after one more publish SEQ is 4, and this returns 1. An empty list always gives 0. */
int smem_instances_seq_beyond(const smem_instances* list, uint32_t version) {
    if (!list)
        return 0;
    const uint32_t* l = (const uint32_t*)list;
    return smem_load(&l[SMEM_L_NEWEST]) != 0 && smem_load(&l[SMEM_L_SEQ]) > version;
}

uint32_t smem_instance_version(const smem_instance* instance) {
    return instance ? smem_load(&((const uint32_t*)instance)[SMEM_I_VERSION]) : 0;
}

/* The data follows the header directly, which is the same address that smem_instance_new returned. */
void* smem_instance_data(smem_instance* instance) {
    return instance ? (char*)instance + SMEM_INSTANCE_HEADER_SIZE : NULL;
}

uint32_t smem_instance_size(const smem_instance* instance) {
    return instance ? ((const uint32_t*)instance)[SMEM_I_SIZE] : 0;
}

/* ---- writer ---- */

int smem_handle_open(smem_arena* arena, const char* name, smem_handle** handle) {
    if (!arena || !name || !handle)
        return 0;
    size_t len = strlen(name);
    /* Names longer than one page are refused before anything is allocated. */
    if (len > SMEM_PAGE_SIZE)
        return 0;
    smem_handle* h = (smem_handle*)calloc(1, sizeof *h);
    if (!h)
        return 0;
    h->name = (char*)malloc(len + 1);
    if (!h->name) {
        free(h);
        return 0;
    }
    memcpy(h->name, name, len + 1);
    h->arena = arena;
    h->name_len = (uint32_t)len;
    smem_instances* list = NULL;
    /* The lookup fails when nothing has been published under the name yet. In that case list stays
       null, and smem_instance_publish creates the entry and sets it later. */
    if (smem_instances_for(arena, name, h->name_len, &list))
        h->list = list;
    smem_count(SMEM_COUNT_HANDLES, 1);
    *handle = h;
    return 1;
}

void smem_handle_close(smem_handle** handle) {
    if (!handle || !*handle)
        return;
    /* Only the process-side copy is freed; the directory entry and its instances remain in the
       arena. */
    free((*handle)->name);
    free(*handle);
    *handle = NULL;
    smem_count(SMEM_COUNT_HANDLES, -1);
}

void* smem_instance_new(smem_handle* handle, uint32_t size, smem_instance** instance) {
    /* The size cap keeps SMEM_INSTANCE_HEADER_SIZE + size from wrapping a 32-bit value. Each
       instance gets its own pool, so deleting it releases everything allocated for it at once. */
    if (!handle || !instance || size > 0xf0000000u)
        return NULL;
    smem_pool* pool = NULL;
    uint32_t* inst = (uint32_t*)smem_pool_new(handle->arena, SMEM_INSTANCE_HEADER_SIZE + size, &pool);
    if (!inst)
        return NULL;
    /* The handle's process address is split into two 32-bit words so that publish can rebuild it. */
    uint64_t h = (uint64_t)(uintptr_t)handle;
    inst[SMEM_I_HANDLE_LO] = (uint32_t)h;
    inst[SMEM_I_HANDLE_HI] = (uint32_t)(h >> 32);
    inst[SMEM_I_POOL] = smem_offset(handle->arena, pool);
    inst[SMEM_I_SIZE] = size;
    smem_count(SMEM_COUNT_INSTANCES, 1);
    *instance = (smem_instance*)inst;
    return (char*)inst + SMEM_INSTANCE_HEADER_SIZE;
}

/* Finds, among the writer arenas of this process, the one that holds the instance and reports
   whether it is a writer arena. It then resolves the instance's own pool from the offset stored in
   the header. */
static smem_pool* instance_pool(smem_instance* instance, smem_arena** arena_out, int* writer) {
    smem_arena* arena = instance ? smem_arena_containing(instance, writer) : NULL;
    if (!arena)
        return NULL;
    if (arena_out)
        *arena_out = arena;
    return (smem_pool*)smem_at(arena, smem_words(instance)[SMEM_I_POOL], SMEM_POOL_HEADER_SIZE);
}

/* Allocations come from the instance's pool, so they disappear when the instance is deleted. */
void* smem_instance_malloc(smem_instance* instance, uint32_t size) {
    smem_pool* pool = instance_pool(instance, NULL, NULL);
    return pool ? smem_pool_malloc(pool, size) : NULL;
}

int smem_instance_strdup(smem_instance* instance, const char* text, char** copy) {
    if (!text || !copy)
        return 0;
    size_t len = strlen(text);
    /* This uses the same cap as smem_instance_new, so len + 1 still fits in the 32-bit size. */
    if (len >= 0xf0000000u)
        return 0;
    char* p = (char*)smem_instance_malloc(instance, (uint32_t)len + 1);
    if (!p)
        return 0;
    memcpy(p, text, len + 1);
    *copy = p;
    return 1;
}

static uint32_t* entry_create(smem_arena* arena, uint32_t* dir, const smem_handle* handle) {
    smem_pool* pool = (smem_pool*)smem_at(arena, dir[SMEM_DIR_POOL], SMEM_POOL_HEADER_SIZE);
    if (!pool)
        return NULL;
    /* The entry and the copy of its name both come from the directory's pool, not from any
       instance pool, so collecting instances never frees them. */
    uint32_t* e = (uint32_t*)smem_pool_malloc(pool, SMEM_ENTRY_SIZE);
    char* name = (char*)smem_pool_malloc(pool, handle->name_len + 1);
    if (!e || !name)
        return NULL;
    memcpy(name, handle->name, handle->name_len + 1);
    e[SMEM_E_NAME] = smem_offset(arena, name);
    e[SMEM_E_NAMELEN] = handle->name_len;
    /* One writer per arena: entries are linked without compare-and-swap. */
    uint32_t* slot = &dir[SMEM_DIR_SLOT0 + 2 * (handle->name_len % SMEM_DIRECTORY_SLOTS)];
    /* The new entry's next link is set before the release store makes it the head. A reader that
       reaches the entry therefore always sees the rest of the chain. */
    e[SMEM_E_NEXT] = smem_load(slot);
    smem_store(slot, smem_offset(arena, e));
    smem_count(SMEM_COUNT_OBJECTS, 1);
    return e;
}

int smem_instance_publish(smem_instance* instance) {
    smem_arena* arena = NULL;
    int writer = 0;
    /* Only the writer arena that holds the instance can publish it. Instances found through a
       reader mapping are refused. */
    if (!instance_pool(instance, &arena, &writer) || !writer)
        return 0;
    uint32_t* inst = smem_words(instance);
    if (smem_load(&inst[SMEM_I_VERSION]) != 0)
        return 0; /* already published */
    smem_handle* handle =
        (smem_handle*)(uintptr_t)(inst[SMEM_I_HANDLE_LO] | (uint64_t)inst[SMEM_I_HANDLE_HI] << 32);
    /* The handle must belong to the same arena as the instance, or its list would live in a
       different directory. */
    if (!handle || handle->arena != arena)
        return 0;
    /* The list is resolved lazily and cached in the handle. The entry is created on the first
       publish under the name. */
    if (!handle->list) {
        uint32_t* dir = (uint32_t*)smem_arena_cookie(arena);
        if (!dir)
            return 0;
        uint32_t* e = entry_find(arena, dir, handle->name, handle->name_len);
        if (!e)
            e = entry_create(arena, dir, handle);
        if (!e)
            return 0;
        handle->list = (smem_instances*)&e[SMEM_E_LIST];
    }
    uint32_t* l = smem_words(handle->list);
    uint32_t off = smem_offset(arena, inst);
    /* The version is set to the new sequence value before the instance is linked, so readers never
       see it without one. The first publish on a list gets version 1. */
    smem_store(&inst[SMEM_I_VERSION], smem_add(&l[SMEM_L_SEQ], 1));
    for (;;) {
        uint32_t old = smem_load(&l[SMEM_L_NEWEST]);
        /* The next link is set before each CAS attempt. A reader that follows NEWEST then always
           reaches the older chain, and a failed CAS just tries again with the new head. */
        smem_store(&inst[SMEM_I_NEXT], old);
        if (smem_cas(&l[SMEM_L_NEWEST], old, off))
            return 1;
    }
}

void smem_instance_delete(smem_instance** instance) {
    if (!instance || !*instance)
        return;
    smem_pool* pool = instance_pool(*instance, NULL, NULL);
    if (!pool)
        return;
    *instance = NULL;
    smem_pool_release(&pool);
    smem_count(SMEM_COUNT_INSTANCES, -1);
}

/* Superseded instances that no reader holds go back to the arena. Every
 * entry of a slot is visited, not only the first: names whose lengths share
 * a slot would otherwise keep every instance they ever published. */
void smem_map_gc(smem_arena* arena) {
    uint32_t* dir = (uint32_t*)smem_arena_cookie(arena);
    if (!dir)
        return;
    for (uint32_t slot = 0; slot < SMEM_DIRECTORY_SLOTS; ++slot) {
        /* Each slot's chain is bounded by max_entries, the same limit readers use. */
        uint32_t off = smem_load(&dir[SMEM_DIR_SLOT0 + 2 * slot]);
        for (uint32_t steps = max_entries(arena); off && steps; --steps) {
            uint32_t* e = (uint32_t*)smem_at(arena, off, SMEM_ENTRY_SIZE);
            if (!e)
                break;
            /* The next entry is read first, so the walk can continue even when this list is
               skipped. */
            off = smem_load(&e[SMEM_E_NEXT]);
            uint32_t* l = &e[SMEM_E_LIST];
            /* Setting READERS from 0 to 1 succeeds only when no reader is between loading NEWEST
               and taking a reference. A busy list is skipped until the next collection. */
            if (!smem_cas(&l[SMEM_L_READERS], 0, 1))
                continue;
            /* The walk starts at the newest instance, which is never freed; only instances it has
               superseded are candidates. */
            uint32_t* prev =
                (uint32_t*)smem_at(arena, smem_load(&l[SMEM_L_NEWEST]), SMEM_INSTANCE_HEADER_SIZE);
            while (prev) {
                uint32_t* cur =
                    (uint32_t*)smem_at(arena, smem_load(&prev[SMEM_I_NEXT]), SMEM_INSTANCE_HEADER_SIZE);
                if (!cur)
                    break;
                /* Setting REFS from 0 to 1 claims an instance that no reader holds. It is unlinked
                   by pointing prev at its successor. prev does not move, so the new successor is
                   tested next. */
                if (smem_cas(&cur[SMEM_I_REFS], 0, 1)) {
                    smem_store(&prev[SMEM_I_NEXT], smem_load(&cur[SMEM_I_NEXT]));
                    smem_instance* gone = (smem_instance*)cur;
                    smem_instance_delete(&gone);
                } else {
                    prev = cur;
                }
            }
            smem_sub(&l[SMEM_L_READERS], 1);
        }
    }
    long objects = 0, handles = 0, instances = 0;
    smem_counters(&objects, &handles, &instances);
    /* The references figure is always printed as 0. */
    if (instances > SMEM_GC_STATS_ABOVE)
        printf("Stats: objects: %d, handles: %d, instances: %d, references: %d\n", (int)objects, (int)handles,
               (int)instances, 0);
}
