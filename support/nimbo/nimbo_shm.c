/* The segment library: readers over areas that a host shares, and the host's
 * own calls. Layout and write protocol: nimbo_shm_layout.h. */
#include "nimbo/nimbo_shm.h"

#include <errno.h>
#include <pthread.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "base/hal_time.h"
#include "nimbo/nimbo_shm_layout.h"

/* How long a read waits before it looks again at a segment being written. */
#define NIMBO_SHM_RETRY_PAUSE_USEC 20u

/* One attached area: its start and the length the caller gave for it. Segment entries are bounded
   by this length. */
struct nimbo_shm_reader {
    unsigned char* base;
    uint32_t length;
};

/* Every reader given out and not detached. A handle is used only once it is
 * found here, so a null, stale or foreign one is refused; and the readers
 * stay reachable, so one kept until the process ends is no leak. */
static struct nimbo_shm_reader** g_readers = NULL;
/* g_count readers are in use among g_capacity slots; all three variables change only under
   g_readersLock. */
static size_t g_count = 0;
static size_t g_capacity = 0;
static pthread_mutex_t g_readersLock = PTHREAD_MUTEX_INITIALIZER;

static nimbo_shm_stamp_t now_stamp(void) {
    return nimbo_shm_stamp_of_usec(hal_time_epoch_usec());
}

/* With the lock held. */
static size_t find_reader(const struct nimbo_shm_reader* r) {
    size_t i;
    for (i = 0; i < g_count; ++i) {
        if (g_readers[i] == r) {
            break;
        }
    }
    return i;
}

nimbo_shm_handle_t nimbo_shm_reader_attach_by_shmem(void* area, uint32_t length) {
    struct nimbo_shm_reader* r = NULL;
    size_t i;
    if (area == NULL) {
        return NULL;
    }
    pthread_mutex_lock(&g_readersLock);
    /* Attaching an area that is already attached returns the same reader, with its length replaced
       by the new one. */
    for (i = 0; i < g_count && r == NULL; ++i) {
        if (g_readers[i]->base == area) {
            r = g_readers[i];
        }
    }
    if (r == NULL && g_count == g_capacity) {
        /* Capacity goes 4, 8, 16 and so on. When realloc fails the old array is kept; g_count then
           still equals g_capacity, no reader is made, and NULL is returned. */
        size_t capacity = g_capacity == 0 ? 4 : 2 * g_capacity;
        struct nimbo_shm_reader** grown = realloc(g_readers, capacity * sizeof *grown);
        if (grown != NULL) {
            g_readers = grown;
            g_capacity = capacity;
        }
    }
    if (r == NULL && g_count < g_capacity) {
        r = malloc(sizeof *r);
        if (r != NULL) {
            g_readers[g_count++] = r;
        }
    }
    if (r != NULL) {
        r->base = (unsigned char*)area;
        r->length = length;
    }
    pthread_mutex_unlock(&g_readersLock);
    return r;
}

int nimbo_shm_reader_detach(nimbo_shm_handle_t* handle) {
    int rc = -EBADF;
    size_t i;
    if (handle == NULL || *handle == NULL) {
        return -EBADF;
    }
    pthread_mutex_lock(&g_readersLock);
    i = find_reader(*handle);
    if (i < g_count) {
        free(g_readers[i]);
        /* The last reader fills the freed slot, so the order of g_readers is not kept. The
           caller's handle is cleared, and detaching it again gives -EBADF. */
        g_readers[i] = g_readers[--g_count];
        *handle = NULL;
        rc = 0;
    }
    pthread_mutex_unlock(&g_readersLock);
    return rc;
}

/* The attached area behind a handle, copied out under the lock. */
static int reader_of(nimbo_shm_handle_t* handle, struct nimbo_shm_reader* out) {
    int rc = -EBADF;
    if (handle == NULL || *handle == NULL) {
        return -EBADF;
    }
    pthread_mutex_lock(&g_readersLock);
    if (find_reader(*handle) < g_count) {
        *out = **handle;
        rc = 0;
    }
    pthread_mutex_unlock(&g_readersLock);
    return rc;
}

/* The segment's entry, checked against the area: where its header lies. */
static int locate(unsigned char* base, uint32_t length, const _nimbo_shm_seg_id_t* seg, nimbo_shm_entry_t* entry,
                  unsigned char** seghdr) {
    /* Errors come in this order: -EINVAL for no segment id; -ENODEV for an area too small or
       without a valid signature and header; -ENOENT when no entry has this id and version; -EFAULT
       when the entry does not lie within length. */
    if (seg == NULL) {
        return -EINVAL;
    }
    if (base == NULL || length < NIMBO_SHM_AREA_MIN || !nimbo_shm_signature_ok(base) ||
        !nimbo_shm_header_valid(base)) {
        return -ENODEV;
    }
    if (nimbo_shm_find(base, seg->id, seg->version, entry) < 0) {
        return -ENOENT;
    }
    if (!nimbo_shm_entry_fits(entry, length)) {
        return -EFAULT;
    }
    *seghdr = base + entry->offset;
    return 0;
}

static int locate_for(nimbo_shm_handle_t* handle, const _nimbo_shm_seg_id_t* seg, nimbo_shm_entry_t* entry,
                      unsigned char** seghdr) {
    struct nimbo_shm_reader r;
    int rc = reader_of(handle, &r);
    if (rc != 0) {
        return rc;
    }
    return locate(r.base, r.length, seg, entry, seghdr);
}

static uint32_t data_length(const unsigned char* seghdr, const nimbo_shm_entry_t* entry) {
    uint32_t n = nimbo_shm_seg_length(seghdr);
    /* The length stored in the segment header is capped at the entry size. Example: a header
       length of 300 with an entry size of 256 gives 256. */
    return n < entry->size ? n : entry->size;
}

/* Reads the segment's length and stamp, and copies up to `cap` bytes of its
 * data into `buf` (none when buf is null), from one write of the segment. */
static int read_settled(const unsigned char* seghdr, const nimbo_shm_entry_t* entry, void* buf, uint32_t cap,
                        uint32_t* length, nimbo_shm_stamp_t* stamp) {
    int attempt;
    /* An attempt counts only when nimbo_shm_seg_open succeeds before the copy and
       nimbo_shm_seg_settled accepts the same stamp after it. Otherwise the read pauses
       NIMBO_SHM_RETRY_PAUSE_USEC and tries again, up to NIMBO_SHM_READ_TRIES times, then gives
       -EAGAIN. */
    for (attempt = 0; attempt < NIMBO_SHM_READ_TRIES; ++attempt) {
        if (attempt > 0) {
            hal_time_sleep_usec(NIMBO_SHM_RETRY_PAUSE_USEC);
        }
        if (!nimbo_shm_seg_open(seghdr, stamp)) {
            continue;
        }
        *length = data_length(seghdr, entry);
        if (buf != NULL) {
            /* Copies at most cap bytes and reports how many were copied, not the segment's length. */
            uint32_t n = *length < cap ? *length : cap;
            memcpy(buf, seghdr + NIMBO_SHM_SEGHDR_SIZE, n);
            *length = n;
        }
        if (nimbo_shm_seg_settled(seghdr, *stamp)) {
            return 0;
        }
    }
    return -EAGAIN;
}

int nimbo_shm_query_dataseg(nimbo_shm_handle_t* handle, const _nimbo_shm_seg_id_t* seg, _nimbo_time_stamp_t* stamp,
                            uint32_t* size) {
    nimbo_shm_entry_t entry;
    unsigned char* seghdr = NULL;
    nimbo_shm_stamp_t s;
    uint32_t n = 0;
    int rc = locate_for(handle, seg, &entry, &seghdr);
    if (rc != 0) {
        return rc;
    }
    /* Checked after the handle and segment, so their errors come first. */
    if (size == NULL) {
        return -EINVAL;
    }
    rc = read_settled(seghdr, &entry, NULL, 0, &n, &s);
    if (rc != 0) {
        return rc;
    }
    *size = n;
    if (stamp != NULL) {
        /* The seconds are cast to 32 bits for the caller's stamp. */
        stamp->sec = (uint32_t)s.secs;
        stamp->usec = s.usecs;
    }
    return 0;
}

int nimbo_shm_copy_dataseg(nimbo_shm_handle_t* handle, const _nimbo_shm_seg_id_t* seg, void* buf, uint32_t* len) {
    unsigned char none = 0;
    nimbo_shm_entry_t entry;
    unsigned char* seghdr = NULL;
    nimbo_shm_stamp_t s;
    uint32_t n = 0;
    int rc = locate_for(handle, seg, &entry, &seghdr);
    if (rc != 0) {
        return rc;
    }
    /* *len is the buffer capacity on entry and the number of bytes copied on return. */
    if (len == NULL || (buf == NULL && *len > 0)) {
        return -EINVAL;
    }
    /* A null buffer of no capacity still answers whether the segment reads. */
    rc = read_settled(seghdr, &entry, buf != NULL ? buf : (void*)&none, buf != NULL ? *len : 0, &n, &s);
    if (rc != 0) {
        return rc;
    }
    *len = n;
    return 0;
}

static int write_checked(unsigned char* seghdr, const nimbo_shm_entry_t* entry, const void* data, uint16_t factor1,
                         uint16_t factor2) {
    /* The data length is the product of the two factors; at most 65535 times 65535, which fits in
       32 bits. */
    uint32_t n = (uint32_t)factor1 * factor2;
    if (n > entry->size) {
        return -ENOSPC;
    }
    if (data == NULL && n > 0) {
        return -EINVAL;
    }
    nimbo_shm_seg_write(seghdr, data, n, factor1, factor2, now_stamp());
    return 0;
}

int nimbo_shm_write_dataseg(nimbo_shm_handle_t* handle, const _nimbo_shm_seg_id_t* seg, const void* buf,
                            uint32_t len) {
    nimbo_shm_entry_t entry;
    unsigned char* seghdr = NULL;
    int rc = locate_for(handle, seg, &entry, &seghdr);
    if (rc != 0) {
        return rc;
    }
    /* write_checked takes a 16-bit length. Above UINT16_MAX, the result is -ENOSPC when the entry
       could not hold the data anyway, and -EFBIG when only the 16-bit limit stops it. Example:
       70000 bytes into a 65536-byte entry gives -ENOSPC; into a 100000-byte entry, -EFBIG. */
    if (len > UINT16_MAX) {
        return len > entry.size ? -ENOSPC : -EFBIG;
    }
    return write_checked(seghdr, &entry, buf, (uint16_t)len, 1);
}

int nimbo_shm_host_format(void* area, uint32_t length) {
    unsigned char* base = (unsigned char*)area;
    nimbo_shm_stamp_t now = now_stamp();
    if (base == NULL) {
        return -EINVAL;
    }
    if (length < NIMBO_SHM_AREA_MIN) {
        return -ENOSPC;
    }
    /* Only the first NIMBO_SHM_AREA_MIN bytes are cleared; segment space beyond them is left as it
       is. */
    memset(base, 0, NIMBO_SHM_AREA_MIN);
    memcpy(base, NIMBO_SHM_SIGNATURE, NIMBO_SHM_SIGNATURE_LEN);
    nimbo_shm_put64(base + NIMBO_SHM_HDR_SECS, now.secs);
    nimbo_shm_put32(base + NIMBO_SHM_HDR_USECS, now.usecs);
    /* The release fence orders the signature and stamp before the status, so the status is the
       last header field written. */
    __atomic_thread_fence(__ATOMIC_RELEASE);
    nimbo_shm_put16(base + NIMBO_SHM_HDR_STATUS, NIMBO_SHM_VALID);
    return 0;
}

int nimbo_shm_host_add_segment(void* area, uint32_t length, const _nimbo_shm_seg_id_t* seg, uint32_t offset,
                               uint32_t size) {
    unsigned char* base = (unsigned char*)area;
    nimbo_shm_entry_t entry;
    unsigned i;
    if (seg == NULL) {
        return -EINVAL;
    }
    if (base == NULL || length < NIMBO_SHM_AREA_MIN || !nimbo_shm_signature_ok(base)) {
        return -ENODEV;
    }
    /* Each id and version pair can be added only once. */
    if (nimbo_shm_find(base, seg->id, seg->version, &entry) >= 0) {
        return -EEXIST;
    }
    entry.flags = NIMBO_SHM_VALID;
    entry.id = seg->id;
    entry.version = seg->version;
    entry.size = size;
    entry.offset = offset;
    if (!nimbo_shm_entry_fits(&entry, length)) {
        return -EFAULT;
    }
    /* The first slot without NIMBO_SHM_VALID is taken; a full table gives -ENOSPC. */
    for (i = 0; i < NIMBO_SHM_TABLE_ENTRIES; ++i) {
        if ((nimbo_shm_entry(base, i).flags & NIMBO_SHM_VALID) == 0) {
            break;
        }
    }
    if (i == NIMBO_SHM_TABLE_ENTRIES) {
        return -ENOSPC;
    }
    /* The segment header is set up before the entry that points at it is written, and the count is
       raised last. */
    nimbo_shm_seg_init(base + offset);
    nimbo_shm_put_entry(base, i, &entry);
    nimbo_shm_put16(base + NIMBO_SHM_HDR_COUNT, (uint16_t)(nimbo_shm_count(base) + 1));
    return 0;
}

int nimbo_shm_host_write(void* area, uint32_t length, const _nimbo_shm_seg_id_t* seg, const void* data,
                         uint16_t factor1, uint16_t factor2) {
    nimbo_shm_entry_t entry;
    unsigned char* seghdr = NULL;
    /* The host works on the raw area without a reader handle, but the same locate checks and write
       path apply. */
    int rc = locate((unsigned char*)area, length, seg, &entry, &seghdr);
    if (rc != 0) {
        return rc;
    }
    return write_checked(seghdr, &entry, data, factor1, factor2);
}
