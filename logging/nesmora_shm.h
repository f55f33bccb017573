/* The event publication segment and the process-wide cache of attached
 * segments that readers of the publication configuration share. */
#ifndef NESMORA_SHM_H
#define NESMORA_SHM_H

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NESMORA_SHM_KEY ((key_t)0x2c9a6d13)
#define NESMORA_SHM_SIZE ((size_t)0x10000)
/* Owner and group read and write, nothing for others: whoever can write the
 * segment decides what every process logs and where, and readers must write
 * too (reference and reader counts). */
#define NESMORA_SHM_MODE 0660

/* Creates the segment (it must not exist yet); *size gets its size. */
int nesmora_mem_publisher_shmid(int* id, size_t* size);
/* Finds the existing segment. A segment that others may write, or that was
 * created or is owned by a user other than root and this process's user, is
 * refused: its content cannot be trusted to route this process's logs. */
int nesmora_mem_subscriber_shmid(int* id);
int nesmora_mem_map(int id, void** address);
int nesmora_mem_unmap(void** address);
/* Role 1, once per process: creates and attaches the segment and gives its
 * address (and size); every later call, and every other role, gives null. */
void* nesmora_shm(int role, size_t* size);

/* One attached segment. */
typedef struct nesmora_shm_segment {
    int id;
    void* address;
    size_t size;
} nesmora_shm_segment;

typedef struct nesmora_cache_entry nesmora_cache_entry;

/* The newest entry whose segment is still current, with a reference taken;
 * attaches the segment anew when the newest is stale. */
int nesmora_cache_get_latest_entry(nesmora_cache_entry** entry);
/* Looks the segment up and attaches it. */
int nesmora_cache_load_data(nesmora_shm_segment* segment);
const nesmora_shm_segment* nesmora_cache_entry_get_data(const nesmora_cache_entry* entry);
void nesmora_cache_entry_addref(nesmora_cache_entry* entry);
/* Drops a reference and clears the pointer. */
void nesmora_cache_entry_release(nesmora_cache_entry** entry);
/* Detaches superseded segments that nobody references. */
void nesmora_cache_gc(void);

#ifdef __cplusplus
}
#endif

#endif
