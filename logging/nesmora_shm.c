/* The publication segment and the lock-free cache of attached segments. */
#include "logging/nesmora_shm.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

int nesmora_mem_publisher_shmid(int* id, size_t* size) {
    if (!id)
        return 0;
    /* With IPC_EXCL, creation fails when a segment with this key already exists, so only one
       caller creates it. The mode restricts access to owner and group. */
    int shmid = shmget(NESMORA_SHM_KEY, NESMORA_SHM_SIZE, IPC_CREAT | IPC_EXCL | NESMORA_SHM_MODE);
    if (shmid < 0)
        return 0;
    *id = shmid;
    if (size)
        *size = NESMORA_SHM_SIZE;
    return 1;
}

/* Accepts root or this process's effective user. Any other uid makes the subscriber refuse the
   segment. */
static int trusted_user(uid_t uid) {
    return uid == 0 || uid == geteuid();
}

int nesmora_mem_subscriber_shmid(int* id) {
    if (!id)
        return 0;
    /* Size 0 and no flags find an existing segment without ever creating one. */
    int shmid = shmget(NESMORA_SHM_KEY, 0, 0);
    if (shmid < 0)
        return 0;
    struct shmid_ds ds;
    /* IPC_STAT supplies the mode and the creator and owner uids checked next. */
    if (shmctl(shmid, IPC_STAT, &ds) != 0)
        return 0;
    /* Refuses the segment when others have write permission, or when either the creator or the
       current owner is neither root nor the effective user. */
    if ((ds.shm_perm.mode & 0002) || !trusted_user(ds.shm_perm.cuid) || !trusted_user(ds.shm_perm.uid))
        return 0;
    *id = shmid;
    return 1;
}

int nesmora_mem_map(int id, void** address) {
    if (!address)
        return 0;
    void* p = shmat(id, NULL, 0);
    if (p == (void*)-1)
        return 0;
    *address = p;
    return 1;
}

int nesmora_mem_unmap(void** address) {
    if (!address || !*address)
        return 0;
    /* The pointer is cleared even when shmdt fails; the return value reports whether detaching
       worked. */
    int ok = shmdt(*address) == 0;
    *address = NULL;
    return ok;
}

void* nesmora_shm(int role, size_t* size) {
    /* A process-wide flag. The atomic exchange lets one role-1 call through even when calls race.
       The flag stays set if creating or attaching then fails, so there is no second attempt. */
    static int done;
    if (role != 1 || __atomic_exchange_n(&done, 1, __ATOMIC_ACQ_REL))
        return NULL;
    int id = -1;
    size_t sz = 0;
    void* address = NULL;
    if (!nesmora_mem_publisher_shmid(&id, &sz))
        return NULL;
    if (!nesmora_mem_map(id, &address))
        return NULL;
    if (size)
        *size = sz;
    return address;
}

/* ---- cache ---- */

struct nesmora_cache_entry {
    nesmora_shm_segment segment;
    nesmora_cache_entry* next;
    /* Number of holders. nesmora_cache_gc may detach and free an entry whose count is 0, as long
       as it is not the head. */
    int refs;
};

/* The newest entry. New entries are pushed here, and older ones stay linked behind it until they
   are collected. */
static nesmora_cache_entry* cache_head;
/* Readers of the head announce themselves here; the collector runs only when
 * it can move the count from 0 to 1, so an entry a reader has just taken from
 * the head is never freed under it. */
static int cache_active;

/* Stale means the key no longer finds a segment that passes the subscriber checks, or finds one
   with a different id, for example after the segment was removed and created again. */
static int segment_stale(const nesmora_shm_segment* segment) {
    int id = -1;
    return !nesmora_mem_subscriber_shmid(&id) || id != segment->id;
}

static void segment_free(nesmora_shm_segment* segment) {
    nesmora_mem_unmap(&segment->address);
}

int nesmora_cache_load_data(nesmora_shm_segment* segment) {
    if (!segment)
        return 0;
    int id = -1;
    void* address = NULL;
    if (!nesmora_mem_subscriber_shmid(&id) || !nesmora_mem_map(id, &address))
        return 0;
    struct shmid_ds ds;
    /* The size comes from IPC_STAT. If that call fails, the new attachment is detached again. */
    if (shmctl(id, IPC_STAT, &ds) != 0) {
        nesmora_mem_unmap(&address);
        return 0;
    }
    segment->id = id;
    segment->address = address;
    segment->size = ds.shm_segsz;
    return 1;
}

int nesmora_cache_get_latest_entry(nesmora_cache_entry** entry) {
    if (!entry)
        return 0;
    /* Announces a reader before the head is loaded. While the count is nonzero, nesmora_cache_gc
       cannot start. */
    __atomic_add_fetch(&cache_active, 1, __ATOMIC_ACQ_REL);
    nesmora_cache_entry* head = __atomic_load_n(&cache_head, __ATOMIC_ACQUIRE);
    /* The head is reused only after asking the kernel whether its id is still current, so every
       call costs at least one shmget and one shmctl. */
    if (head && !segment_stale(&head->segment)) {
        nesmora_cache_entry_addref(head);
        __atomic_sub_fetch(&cache_active, 1, __ATOMIC_ACQ_REL);
        *entry = head;
        return 1;
    }
    __atomic_sub_fetch(&cache_active, 1, __ATOMIC_ACQ_REL);

    /* When the head is stale or missing, a new entry is attached to the current segment. The stale
       head stays in the list for the collector. */
    nesmora_cache_entry* fresh = (nesmora_cache_entry*)calloc(1, sizeof *fresh);
    if (!fresh)
        return 0;
    if (!nesmora_cache_load_data(&fresh->segment)) {
        free(fresh);
        return 0;
    }
    /* Counts the reference handed back to the caller. */
    fresh->refs = 1;
    nesmora_cache_entry* old = __atomic_load_n(&cache_head, __ATOMIC_ACQUIRE);
    /* Compare-and-swap push. If another thread changed the head meanwhile, `old` is reloaded and
       `next` is re-pointed before retrying. Two racing callers can each push their own entry. */
    do {
        fresh->next = old;
    } while (!__atomic_compare_exchange_n(&cache_head, &old, fresh, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
    /* Runs after the push so that the superseded entry can be detached if nobody holds it. */
    nesmora_cache_gc();
    *entry = fresh;
    return 1;
}

const nesmora_shm_segment* nesmora_cache_entry_get_data(const nesmora_cache_entry* entry) {
    return entry ? &entry->segment : NULL;
}

void nesmora_cache_entry_addref(nesmora_cache_entry* entry) {
    if (entry)
        __atomic_add_fetch(&entry->refs, 1, __ATOMIC_ACQ_REL);
}

void nesmora_cache_entry_release(nesmora_cache_entry** entry) {
    if (!entry || !*entry)
        return;
    /* Only decrements the count. An entry that reaches 0 is freed later by nesmora_cache_gc, not
       here. */
    __atomic_sub_fetch(&(*entry)->refs, 1, __ATOMIC_ACQ_REL);
    *entry = NULL;
}

void nesmora_cache_gc(void) {
    int idle = 0;
    /* Proceeds only when it can move the count from 0 to 1. Otherwise it returns at once and
       leaves unreferenced entries for a later call. */
    if (!__atomic_compare_exchange_n(&cache_active, &idle, 1, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return;
    /* Starts at the head and examines only successors, so the head itself is never freed, even
       with no references. */
    nesmora_cache_entry* prev = __atomic_load_n(&cache_head, __ATOMIC_ACQUIRE);
    while (prev) {
        nesmora_cache_entry* cur = __atomic_load_n(&prev->next, __ATOMIC_ACQUIRE);
        if (!cur)
            break;
        int unused = 0;
        /* Unlinks and frees an entry only when its count can be swapped from 0. `prev` stays put,
           so the new successor is examined next. */
        if (__atomic_compare_exchange_n(&cur->refs, &unused, 1, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            __atomic_store_n(&prev->next, cur->next, __ATOMIC_RELEASE);
            segment_free(&cur->segment);
            free(cur);
        } else {
            /* A referenced entry is kept and becomes the predecessor for the next step. */
            prev = cur;
        }
    }
    __atomic_sub_fetch(&cache_active, 1, __ATOMIC_ACQ_REL);
}
