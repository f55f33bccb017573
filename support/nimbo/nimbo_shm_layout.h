/* The host-guest shared-memory area, field by field: every reader and writer
 * of an area (the segment library, the guest's direct manager, the simulated
 * host) goes through these offsets and accessors.
 *
 * All numbers little-endian; offsets from the start of the area.
 *
 *   Header, 32 bytes:   0 signature "-NvNimbv1.0-" (12 bytes, no NUL)
 *                      12 status u16 (bit 0: the area is valid)
 *                      14 count u16 (segment-table entries in use)
 *                      16 seconds u64, 24 microseconds u32, 28 reserved u32
 *   Table, 14 entries of 16 bytes at 32..255:
 *                       0 flags u16 (bit 0: in use), 2 id u16, 4 version u16,
 *                       6 reserved u16, 8 size u32 (the segment's capacity),
 *                      12 offset u32 (of the segment, from the area's start)
 *   Segment, at its offset: a 24-byte header, then `size` bytes of data:
 *                       0 status u16 (bit 0: data valid), 2 reserved,
 *                       6 second factor u16, 8 seconds u64, 16 microseconds
 *                       u32, 20 first factor u16, 22 reserved u16
 *
 * The host owns the area and nothing in it is trusted: an entry is used only
 * after nimbo_shm_entry_fits() has placed it inside the reader's length, and
 * each field is read once into a local before it is checked.
 *
 * A write is bracketed by the segment's status bit: the writer clears it,
 * writes the data, stamps the header strictly above its previous stamp and
 * sets the bit again (release). A reader takes the bit and the stamp before
 * and after its copy (nimbo_shm_seg_open, nimbo_shm_seg_settled); the copy is
 * whole only when the bit was set both times and the stamp did not move. The
 * bit lives in the status's low byte, which is accessed as one atomic byte so
 * that a segment at any offset can be used.
 *
 * Header-only and free of any library, for C and C++. */
#ifndef HAL_NIMBO_SHM_LAYOUT_H
#define HAL_NIMBO_SHM_LAYOUT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define NIMBO_SHM_SIGNATURE "-NvNimbv1.0-"
#define NIMBO_SHM_SIGNATURE_LEN 12u

#define NIMBO_SHM_HDR_STATUS 12u
#define NIMBO_SHM_HDR_COUNT 14u
#define NIMBO_SHM_HDR_SECS 16u
#define NIMBO_SHM_HDR_USECS 24u
#define NIMBO_SHM_HDR_SIZE 32u

#define NIMBO_SHM_TABLE 32u
#define NIMBO_SHM_TABLE_ENTRIES 14u
#define NIMBO_SHM_ENTRY_SIZE 16u
#define NIMBO_SHM_ENT_FLAGS 0u
#define NIMBO_SHM_ENT_ID 2u
#define NIMBO_SHM_ENT_VERSION 4u
#define NIMBO_SHM_ENT_SIZE 8u
#define NIMBO_SHM_ENT_OFFSET 12u
/* The first byte after the table: no segment starts below it, and no area
 * shorter than this is read at all. */
#define NIMBO_SHM_AREA_MIN 256u

#define NIMBO_SHM_SEG_STATUS 0u
#define NIMBO_SHM_SEG_FACTOR2 6u
#define NIMBO_SHM_SEG_SECS 8u
#define NIMBO_SHM_SEG_USECS 16u
#define NIMBO_SHM_SEG_FACTOR1 20u
#define NIMBO_SHM_SEGHDR_SIZE 24u

/* Bit 0 of every status and flags word. */
#define NIMBO_SHM_VALID 1u

#define NIMBO_SHM_USEC_PER_SEC 1000000u

#ifdef __cplusplus
extern "C" {
#endif

/* One segment-table entry, as read. */
typedef struct nimbo_shm_entry {
    uint16_t flags;
    uint16_t id;
    uint16_t version;
    uint32_t size;
    uint32_t offset;
} nimbo_shm_entry_t;

/* A write stamp: seconds and microseconds, compared as a pair. */
typedef struct nimbo_shm_stamp {
    uint64_t secs;
    uint32_t usecs;
} nimbo_shm_stamp_t;

/* ---- little-endian fields, byte by byte (another process may write them) ---- */

static inline uint16_t nimbo_shm_get16(const void* at) {
    const volatile unsigned char* p = (const volatile unsigned char*)at;
    return (uint16_t)(p[0] | p[1] << 8);
}

static inline uint32_t nimbo_shm_get32(const void* at) {
    const volatile unsigned char* p = (const volatile unsigned char*)at;
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline uint64_t nimbo_shm_get64(const void* at) {
    const unsigned char* p = (const unsigned char*)at;
    return (uint64_t)nimbo_shm_get32(p) | (uint64_t)nimbo_shm_get32(p + 4) << 32;
}

static inline void nimbo_shm_put16(void* at, uint16_t v) {
    volatile unsigned char* p = (volatile unsigned char*)at;
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)(v >> 8);
}

static inline void nimbo_shm_put32(void* at, uint32_t v) {
    unsigned char* p = (unsigned char*)at;
    nimbo_shm_put16(p, (uint16_t)(v & 0xFFFF));
    nimbo_shm_put16(p + 2, (uint16_t)(v >> 16));
}

static inline void nimbo_shm_put64(void* at, uint64_t v) {
    unsigned char* p = (unsigned char*)at;
    nimbo_shm_put32(p, (uint32_t)v);
    nimbo_shm_put32(p + 4, (uint32_t)(v >> 32));
}

/* ---- the header and the table; the caller has checked length >= NIMBO_SHM_AREA_MIN ---- */

static inline int nimbo_shm_signature_ok(const unsigned char* area) {
    const volatile unsigned char* p = (const volatile unsigned char*)area;
    unsigned i;
    for (i = 0; i < NIMBO_SHM_SIGNATURE_LEN; ++i) {
        if (p[i] != (unsigned char)NIMBO_SHM_SIGNATURE[i]) {
            return 0;
        }
    }
    return 1;
}

static inline int nimbo_shm_header_valid(const unsigned char* area) {
    return (nimbo_shm_get16(area + NIMBO_SHM_HDR_STATUS) & NIMBO_SHM_VALID) != 0;
}

static inline uint16_t nimbo_shm_count(const unsigned char* area) {
    return nimbo_shm_get16(area + NIMBO_SHM_HDR_COUNT);
}

static inline nimbo_shm_entry_t nimbo_shm_entry(const unsigned char* area, unsigned index) {
    const unsigned char* e = area + NIMBO_SHM_TABLE + index * NIMBO_SHM_ENTRY_SIZE;
    nimbo_shm_entry_t r;
    r.flags = nimbo_shm_get16(e + NIMBO_SHM_ENT_FLAGS);
    r.id = nimbo_shm_get16(e + NIMBO_SHM_ENT_ID);
    r.version = nimbo_shm_get16(e + NIMBO_SHM_ENT_VERSION);
    r.size = nimbo_shm_get32(e + NIMBO_SHM_ENT_SIZE);
    r.offset = nimbo_shm_get32(e + NIMBO_SHM_ENT_OFFSET);
    return r;
}

static inline void nimbo_shm_put_entry(unsigned char* area, unsigned index, const nimbo_shm_entry_t* r) {
    unsigned char* e = area + NIMBO_SHM_TABLE + index * NIMBO_SHM_ENTRY_SIZE;
    nimbo_shm_put16(e + NIMBO_SHM_ENT_ID, r->id);
    nimbo_shm_put16(e + NIMBO_SHM_ENT_VERSION, r->version);
    nimbo_shm_put16(e + 6, 0);
    nimbo_shm_put32(e + NIMBO_SHM_ENT_SIZE, r->size);
    nimbo_shm_put32(e + NIMBO_SHM_ENT_OFFSET, r->offset);
    /* The flags last, so that an entry is in use only once it is whole. */
    __atomic_thread_fence(__ATOMIC_RELEASE);
    nimbo_shm_put16(e + NIMBO_SHM_ENT_FLAGS, r->flags);
}

/* The table walk: the first in-use entry with both the id and the version,
 * looking at no more in-use entries than the header's count and at no more
 * than the table's 14. Returns its index (and the entry in *out) or -1. */
static inline int nimbo_shm_find(const unsigned char* area, uint16_t id, uint16_t version,
                                 nimbo_shm_entry_t* out) {
    unsigned count = nimbo_shm_count(area);
    unsigned seen = 0;
    unsigned i;
    for (i = 0; i < NIMBO_SHM_TABLE_ENTRIES && seen < count; ++i) {
        nimbo_shm_entry_t e = nimbo_shm_entry(area, i);
        if ((e.flags & NIMBO_SHM_VALID) == 0) {
            continue;
        }
        ++seen;
        if (e.id == id && e.version == version) {
            *out = e;
            return (int)i;
        }
    }
    return -1;
}

/* Whether the segment's header and its `size` bytes of data lie past the
 * table and inside `length` bytes of area. Sums are 64 bits wide, so no
 * offset or size the host writes can wrap them. */
static inline int nimbo_shm_entry_fits(const nimbo_shm_entry_t* e, uint64_t length) {
    return e->offset >= NIMBO_SHM_AREA_MIN &&
           (uint64_t)e->offset + NIMBO_SHM_SEGHDR_SIZE + (uint64_t)e->size <= length;
}

/* ---- stamps ---- */

static inline int nimbo_shm_stamp_less(nimbo_shm_stamp_t a, nimbo_shm_stamp_t b) {
    return a.secs < b.secs || (a.secs == b.secs && a.usecs < b.usecs);
}

static inline int nimbo_shm_stamp_equal(nimbo_shm_stamp_t a, nimbo_shm_stamp_t b) {
    return a.secs == b.secs && a.usecs == b.usecs;
}

/* A clock reading in microseconds since the epoch as a stamp; a clock set
 * before the epoch reads as the epoch. */
static inline nimbo_shm_stamp_t nimbo_shm_stamp_of_usec(int64_t usec) {
    nimbo_shm_stamp_t s;
    if (usec < 0) {
        usec = 0;
    }
    s.secs = (uint64_t)usec / NIMBO_SHM_USEC_PER_SEC;
    s.usecs = (uint32_t)((uint64_t)usec % NIMBO_SHM_USEC_PER_SEC);
    return s;
}

/* The stamp a write gets: now, or one microsecond above the last stamp when
 * the clock has not passed it (two writes in one microsecond, a clock set
 * back, a host that stamped ahead), so that readers always see a new stamp.
 * The top stamp stays where it is rather than wrap. */
static inline nimbo_shm_stamp_t nimbo_shm_stamp_after(nimbo_shm_stamp_t last, nimbo_shm_stamp_t now) {
    nimbo_shm_stamp_t next = last;
    if (last.usecs + 1u < NIMBO_SHM_USEC_PER_SEC) {
        next.usecs = last.usecs + 1u;
    } else if (last.secs != UINT64_MAX) {
        next.secs = last.secs + 1u;
        next.usecs = 0;
    } else if (last.usecs != UINT32_MAX) {
        next.usecs = last.usecs + 1u;
    }
    return nimbo_shm_stamp_less(now, next) ? next : now;
}

/* ---- segments; `seg` points at a segment's header inside the area ---- */

static inline nimbo_shm_stamp_t nimbo_shm_seg_stamp(const unsigned char* seg) {
    nimbo_shm_stamp_t s;
    s.secs = nimbo_shm_get64(seg + NIMBO_SHM_SEG_SECS);
    s.usecs = nimbo_shm_get32(seg + NIMBO_SHM_SEG_USECS);
    return s;
}

/* The data length the header states: first factor times second factor. */
static inline uint32_t nimbo_shm_seg_length(const unsigned char* seg) {
    return (uint32_t)nimbo_shm_get16(seg + NIMBO_SHM_SEG_FACTOR1) * nimbo_shm_get16(seg + NIMBO_SHM_SEG_FACTOR2);
}

/* Before a read: the status bit (acquire) and the stamp. */
static inline int nimbo_shm_seg_open(const unsigned char* seg, nimbo_shm_stamp_t* stamp) {
    int valid = (__atomic_load_n(seg + NIMBO_SHM_SEG_STATUS, __ATOMIC_ACQUIRE) & NIMBO_SHM_VALID) != 0;
    *stamp = nimbo_shm_seg_stamp(seg);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    return valid;
}

/* After a read: true when the bit is still set and the stamp is the one
 * nimbo_shm_seg_open gave, so that no write overlapped the read. */
static inline int nimbo_shm_seg_settled(const unsigned char* seg, nimbo_shm_stamp_t before) {
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    int valid = (__atomic_load_n(seg + NIMBO_SHM_SEG_STATUS, __ATOMIC_ACQUIRE) & NIMBO_SHM_VALID) != 0;
    return valid && nimbo_shm_stamp_equal(nimbo_shm_seg_stamp(seg), before);
}

/* A new segment: status valid, no data (factors 0), stamp {0, 0}. */
static inline void nimbo_shm_seg_init(unsigned char* seg) {
    memset(seg, 0, NIMBO_SHM_SEGHDR_SIZE);
    __atomic_store_n(seg + NIMBO_SHM_SEG_STATUS, (unsigned char)NIMBO_SHM_VALID, __ATOMIC_RELEASE);
}

/* Writes `len` bytes of data (the caller has checked them against the
 * segment's size) with the two factors, stamped after the segment's last
 * stamp and `now`. Returns the stamp written. */
static inline nimbo_shm_stamp_t nimbo_shm_seg_write(unsigned char* seg, const void* data, size_t len, uint16_t factor1,
                                                    uint16_t factor2, nimbo_shm_stamp_t now) {
    nimbo_shm_stamp_t stamp;
    __atomic_store_n(seg + NIMBO_SHM_SEG_STATUS, (unsigned char)0, __ATOMIC_RELAXED);
    ((volatile unsigned char*)seg)[NIMBO_SHM_SEG_STATUS + 1] = 0;
    /* Readers that see any of the new data see the bit cleared. */
    __atomic_thread_fence(__ATOMIC_RELEASE);
    if (len > 0) {
        memcpy(seg + NIMBO_SHM_SEGHDR_SIZE, data, len);
    }
    __atomic_thread_fence(__ATOMIC_RELEASE);
    stamp = nimbo_shm_stamp_after(nimbo_shm_seg_stamp(seg), now);
    nimbo_shm_put16(seg + NIMBO_SHM_SEG_FACTOR1, factor1);
    nimbo_shm_put16(seg + NIMBO_SHM_SEG_FACTOR2, factor2);
    nimbo_shm_put64(seg + NIMBO_SHM_SEG_SECS, stamp.secs);
    nimbo_shm_put32(seg + NIMBO_SHM_SEG_USECS, stamp.usecs);
    __atomic_store_n(seg + NIMBO_SHM_SEG_STATUS, (unsigned char)NIMBO_SHM_VALID, __ATOMIC_RELEASE);
    return stamp;
}

#ifdef __cplusplus
}
#endif

#endif
