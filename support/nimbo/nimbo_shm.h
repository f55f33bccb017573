/* libnimbo_shm: our stand-in for the maker's host-guest shared-memory segment
 * library. A guest attaches a reader to an area its host shares with it and
 * queries, copies and writes the area's numbered segments; a host (here: the
 * simulated host of the tests) formats an area, adds segments and writes
 * them. The area's layout is that of nimbo_shm_layout.h.
 *
 * Every call returns 0 or a negative errno value:
 *   -EBADF      null handle, or a handle this library did not give out (or
 *               has since detached)
 *   -EINVAL     a null segment identifier, buffer or result pointer
 *   -ENODEV     the area is shorter than its header and table, its signature
 *               is wrong, or its header's status bit is clear
 *   -ENOENT     no segment of that id and version in the table
 *   -EFAULT     the segment's entry places it outside the area
 *   -EAGAIN     the segment stayed mid-write (status bit clear, or the stamp
 *               moved during the read) over every retry
 *   -ENOSPC     the data is longer than the segment's size, or (host) the
 *               table is full or the area too short to format
 *   -EFBIG      a plain write longer than a 16-bit factor can state
 *   -EEXIST     (host) a segment of that id and version is already there
 *
 * A segment's data length is its first factor times its second factor,
 * capped at the size its entry gives; a plain write of L bytes stores the
 * factors L and 1. Reads retry a bounded number of times, pausing briefly on
 * the project's clock, while a write is in progress. */
#ifndef HAL_NIMBO_SHM_H
#define HAL_NIMBO_SHM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NIMBO_SHM_API __attribute__((visibility("default")))

/* A segment: its number in the area and its version. */
typedef struct _nimbo_shm_seg_id {
    uint16_t id;
    uint16_t version;
} _nimbo_shm_seg_id_t;

/* A segment's write stamp: the low 32 bits of the seconds, and the
 * microseconds. A segment never written has {0, 0}. */
typedef struct _nimbo_time_stamp {
    uint32_t sec;
    uint32_t usec;
} _nimbo_time_stamp_t;

typedef struct nimbo_shm_reader* nimbo_shm_handle_t;

/* How often a read looks again at a segment that is being written. */
#define NIMBO_SHM_READ_TRIES 64

/* ---- guest side ---- */

/* A reader over the `length` bytes of area that begin at `area` (all of them
 * mapped); nothing outside them is ever touched. Attaching the same address
 * again gives the same handle with the new length. Null for a null area or
 * when memory runs out. */
NIMBO_SHM_API nimbo_shm_handle_t nimbo_shm_reader_attach_by_shmem(void* area, uint32_t length);

/* Forgets the reader and nulls the handle, for a user that attaches areas
 * over and over (a reader kept until the process ends needs no detach). */
NIMBO_SHM_API int nimbo_shm_reader_detach(nimbo_shm_handle_t* handle);

/* The segment's data length in *size and, when `stamp` is not null, its
 * write stamp. */
NIMBO_SHM_API int nimbo_shm_query_dataseg(nimbo_shm_handle_t* handle, const _nimbo_shm_seg_id_t* seg,
                                          _nimbo_time_stamp_t* stamp, uint32_t* size);

/* Copies the segment's data, at most *len bytes (the buffer's capacity on
 * entry), into `buf`; *len gets the number copied. */
NIMBO_SHM_API int nimbo_shm_copy_dataseg(nimbo_shm_handle_t* handle, const _nimbo_shm_seg_id_t* seg, void* buf,
                                         uint32_t* len);

/* Writes `len` bytes as the segment's data (factors len and 1). */
NIMBO_SHM_API int nimbo_shm_write_dataseg(nimbo_shm_handle_t* handle, const _nimbo_shm_seg_id_t* seg,
                                          const void* buf, uint32_t len);

/* ---- host side ---- */

/* Writes an empty, valid area over `length` bytes: signature, status bit 0,
 * no segments, the header stamped now. */
NIMBO_SHM_API int nimbo_shm_host_format(void* area, uint32_t length);

/* Adds a segment of `size` bytes of data at `offset` (its 24-byte header
 * first) in the first free table entry: status bit 0 set, no data, stamp
 * {0, 0}. */
NIMBO_SHM_API int nimbo_shm_host_add_segment(void* area, uint32_t length, const _nimbo_shm_seg_id_t* seg,
                                             uint32_t offset, uint32_t size);

/* Writes factor1 x factor2 bytes from `data` as the segment's data. */
NIMBO_SHM_API int nimbo_shm_host_write(void* area, uint32_t length, const _nimbo_shm_seg_id_t* seg,
                                       const void* data, uint16_t factor1, uint16_t factor2);

#ifdef __cplusplus
}
#endif

#endif
