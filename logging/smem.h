/* Shared-memory arenas: one writer process fills an area that any number of
 * reader processes map, each at its own address.
 *
 * Every word of the area is a fixed-width 32-bit field. Words that refer to
 * other places in the area hold offsets from the arena start (0 is null), so a
 * reader translates them against its own mapping address; nothing stored in
 * the area depends on where the writer mapped it.
 *
 * Results: functions returning int give 1 on success and 0 on failure;
 * functions returning a pointer give null on failure. */
#ifndef SMEM_H
#define SMEM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct smem_arena smem_arena;         /* the arena header, at the mapping address */
typedef struct smem_pool smem_pool;           /* pool header inside an arena */
typedef struct smem_instances smem_instances; /* a named, versioned instance list */
typedef struct smem_instance smem_instance;   /* one instance header, data follows */

/* Process memory: the writer's handle on a named instance list. */
typedef struct smem_handle {
    smem_arena* arena;
    char* name;
    uint32_t name_len;
    uint32_t reserved;
    smem_instances* list; /* null until found or created */
} smem_handle;

enum {
    SMEM_PAGE_SIZE = 1024,
    SMEM_HEADER_SIZE = 184,
    SMEM_DESC_SIZE = 48,
    SMEM_POOL_HEADER_SIZE = 16,
    SMEM_DIRECTORY_SIZE = 136,
    SMEM_ENTRY_SIZE = 56,
    SMEM_INSTANCE_HEADER_SIZE = 48,
    SMEM_DIRECTORY_SLOTS = 16
};

typedef int (*smem_wait_fn)(void);
/* Stores the arena's directory (as an offset, see smem_offset) into *cookie. */
typedef int (*smem_init_fn)(smem_arena* arena, uint32_t* cookie);
typedef int (*smem_eval_fn)(smem_arena* arena, smem_instance* instance, smem_instances* list, void* argument);

/* Offsets and addresses. smem_at gives null for offset 0 and for any range
 * that does not lie inside the arena, so readers never follow a stored word
 * out of the mapping. */
void* smem_at(const smem_arena* arena, uint32_t offset, uint32_t length);
uint32_t smem_offset(const smem_arena* arena, const void* address);
/* A NUL-terminated text stored at offset, or null when it is not one. */
const char* smem_text(const smem_arena* arena, uint32_t offset);
uint32_t smem_arena_size(const smem_arena* arena);

/* Readers. */
int smem_arena_open(void* address, smem_wait_fn wait, smem_arena** arena);
int smem_arena_expired(const smem_arena* arena);
void smem_arena_expire(smem_arena* arena);
void* smem_arena_cookie(const smem_arena* arena);
int smem_instances_for(smem_arena* arena, const char* name, uint32_t length, smem_instances** list);
int smem_instances_latest_eval(smem_arena* arena, smem_instances* list, smem_eval_fn function,
                               void* argument);
int smem_instances_seq_beyond(const smem_instances* list, uint32_t version);
uint32_t smem_instance_version(const smem_instance* instance);
void* smem_instance_data(smem_instance* instance);
uint32_t smem_instance_size(const smem_instance* instance);

/* Writer. */
int smem_arena_new(void* address, size_t size, smem_wait_fn wait, smem_init_fn init, smem_arena** arena);
int smem_publisher_init(smem_arena* arena, void** directory);
void* smem_pool_new(smem_arena* arena, uint32_t size, smem_pool** pool);
void* smem_pool_malloc(smem_pool* pool, uint32_t size);
void smem_pool_release(smem_pool** pool);
int smem_handle_open(smem_arena* arena, const char* name, smem_handle** handle);
void smem_handle_close(smem_handle** handle);
void* smem_instance_new(smem_handle* handle, uint32_t size, smem_instance** instance);
void* smem_instance_malloc(smem_instance* instance, uint32_t size);
int smem_instance_strdup(smem_instance* instance, const char* text, char** copy);
int smem_instance_publish(smem_instance* instance);
void smem_instance_delete(smem_instance** instance);
void smem_map_gc(smem_arena* arena);

/* Process-wide counters: directory entries created, open handles, live
 * instances. */
void smem_counters(long* objects, long* handles, long* instances);

/* Forgets a writer arena of this process (before its memory is unmapped). */
void smem_arena_forget(smem_arena* arena);

#ifdef __cplusplus
}
#endif

#endif
