#ifndef HAL_STATS_VELK_INTERNAL_H
#define HAL_STATS_VELK_INTERNAL_H

/* The segment file format and the library's internal operations, shared by
 * the writer and the reader sides. Every field of the file is read and
 * written here at its offset and width, in host byte order, through
 * velk_get* and velk_put*; the structures of velk.h are process memory only.
 * Not installed. */

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "stats/velk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes. */
enum {
    VELK_UNIT = 64,       /* row slots come in units of 64 bytes */
    VELK_SLAB_HDR = 64,   /* the slab header precedes the first slot */
    VELK_NAME_MAX = 48,   /* table and column names */
    VELK_NAME_FIELD = 49, /* ... and the fields holding them */
    VELK_SEGNAME_MAX = 31,
    VELK_PATHSZ = 4096,
    VELK_STEP = 2 * 1024 * 1024, /* growth step of a file segment */
    VELK_MAX_SLOTS = 64          /* bits of the occupancy map */
};

/* Slab header. */
#define VELK_MAGIC "VLKS"
enum {
    VELK_SH_MAGIC = 0,   /* 4 bytes */
    VELK_SH_TABLEID = 4, /* u16 */
    VELK_SH_UNITS = 6,   /* u16 */
    VELK_SH_INUSE = 8,   /* u64 */
    VELK_SH_ID = 16,     /* u32 */
    VELK_SH_PARENT = 20, /* u32 */
    VELK_SH_SEGID = 24   /* u32 */
};

/* Meta table ids, in registration order. */
enum {
    VELK_TID_TABLE = 0,
    VELK_TID_COLUMN = 1,
    VELK_TID_INODE = 2,
    VELK_TID_LABEL = 3,
    VELK_TID_FIRST_USER = 4
};

/* ".table" rows. */
enum {
    VELK_TD_SIZE = 64,
    VELK_TD_NAME = 0,    /* 49 bytes */
    VELK_TD_ROOT = 49,   /* u32 */
    VELK_TD_ROWS = 53,   /* u32 */
    VELK_TD_ROWSZ = 57,  /* u16 */
    VELK_TD_COLS = 59,   /* u16 */
    VELK_TD_SORTED = 61, /* u8 */
    VELK_TD_TABLEID = 62 /* u16 */
};

/* ".column" rows. */
enum {
    VELK_CD_SIZE = 57,
    VELK_CD_NAME = 0,     /* 49 bytes */
    VELK_CD_TABLEID = 49, /* u16 */
    VELK_CD_OFFSET = 51,  /* u16 */
    VELK_CD_WIDTH = 53,   /* u16: the column's size */
    VELK_CD_TYPE = 55,    /* u8 */
    VELK_CD_RULE = 56     /* u8 */
};

/* ".inode" rows: slab ids, then the id of the next row of the list. */
enum { VELK_IN_SIZE = 64, VELK_IN_ENTRIES = 15, VELK_IN_NEXT = 60 };

/* ".label" rows. */
enum {
    VELK_LB_SIZE = 87,
    VELK_LB_TREE = 0,   /* 8 bytes */
    VELK_LB_NAME = 8,   /* 49 bytes */
    VELK_LB_CTIME = 57, /* 26 bytes */
    VELK_LB_TIME = 83   /* i32 */
};
#define VELK_LABEL_OWN "+- "
#define VELK_LABEL_MERGED "|  +- "

/* The fixed columns of ".table" and ".label". */
extern const __VELKCOL velk_table_cols[5];
extern const __VELKCOL velk_label_cols[4];

/* Fields at any alignment. */
static inline uint8_t velk_get8(const unsigned char* p) {
    return *p;
}
static inline uint16_t velk_get16(const unsigned char* p) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
static inline uint32_t velk_get32(const unsigned char* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
static inline uint64_t velk_get64(const unsigned char* p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
static inline void velk_put8(unsigned char* p, uint8_t v) {
    *p = v;
}
static inline void velk_put16(unsigned char* p, uint16_t v) {
    memcpy(p, &v, sizeof v);
}
static inline void velk_put32(unsigned char* p, uint32_t v) {
    memcpy(p, &v, sizeof v);
}
static inline void velk_put64(unsigned char* p, uint64_t v) {
    memcpy(p, &v, sizeof v);
}
/* A name into a field of VELK_NAME_FIELD (or `width`) bytes, NUL-padded. */
static inline void velk_put_text(unsigned char* p, size_t width, const char* s) {
    size_t n = strnlen(s, width - 1);
    memcpy(p, s, n);
    memset(p + n, 0, width - n);
}

/* Ids: (slab number << 8) | slot for a row, low byte 0xFF for a slab. */
static inline int velk_is_slab_id(uint32_t id) {
    return (id & 0xFF) == 0xFF;
}
static inline uint32_t velk_slab_number(uint32_t id) {
    return id >> 8;
}
static inline uint32_t velk_slab_id_of(uint32_t id) {
    return id | 0xFF;
}
static inline uint32_t velk_units(uint32_t rowsize) {
    return (rowsize + VELK_UNIT - 1) / VELK_UNIT;
}
/* Row slots of a slab; 0 for rows that do not fit. */
static inline uint32_t velk_slots(uint32_t slabsz, uint32_t units) {
    return units == 0 ? 0 : (slabsz / VELK_UNIT - 1) / units;
}
/* The occupancy map of a slab with `slots` slots all taken. */
static inline uint64_t velk_full_map(uint32_t slots) {
    return slots >= 64 ? ~(uint64_t)0 : ((uint64_t)1 << slots) - 1;
}
static inline unsigned char* velk_slot_addr(unsigned char* slab, uint32_t slot, uint32_t units) {
    return slab + VELK_SLAB_HDR + (size_t)slot * units * VELK_UNIT;
}
/* Slots of a slab by its own header. */
static inline uint32_t velk_slab_slots(const __VELK* h, const unsigned char* slab) {
    return velk_slots(h->slabsz, velk_get16(slab + VELK_SH_UNITS));
}

/* Paths: the base directory (velk_path, re-rooted while it holds its
 * initial value) joined with `dir` and, when given, `name`. -1 with
 * ENAMETOOLONG when the result does not fit VELK_PATHSZ bytes. */
int velk_join(char* out, const char* dir, const char* name);
/* Creates the base directory and `dir` below it (mode 0777 before the
 * umask); existing directories are no error. */
int velk_mkdir(const char* dir);

/* Index. */
int velkidx_add(velkidx* idx, void* item);
int velkidx_resize(velkidx* idx, uint32_t cap);
void velkidx_remove(velkidx* idx, uint32_t i);
void velkidx_free(velkidx* idx);

/* Segments. */
int _velk_create(__VELK* h, const char* name);
unsigned char* velk_slab_alloc(__VELK* h, uint16_t tableid, uint32_t rowsize);
unsigned char* velk_slab(__VELK* h, uint32_t id);
int velk_mmap(__VELK* h, uint32_t n, int prot, uint32_t first, const char* tag);
void velk_munmap(__VELK* h, struct velk_alloc* a);
void velk_release(__VELK* h);
/* The damage report: always -1, errno EINVAL. */
int velk_damage(const __VELK* h, const char* op, int line);
#define VELK_DAMAGED(h, op) velk_damage((h), (op), __LINE__)

/* An ".inode" row by its id: its 64 bytes checked to lie inside its slab.
 * Null when the slab is not found or the row does not fit. */
unsigned char* velk_inode_row(__VELK* h, uint32_t id);
/* Most ".inode" rows a list of this segment can hold; a longer walk is a
 * loop in a damaged file. */
uint32_t velk_inode_walk_limit(const __VELK* h);

/* Tables. */
/* The registration rules for table names and for a table's columns, which a
 * reader also holds a file's tables to. */
int velk_valid_table_name(const char* name);
int velk_valid_columns(const __VELKCOL* cols, uint32_t ncols, uint32_t rowsize);
int velk_pull_key_cols(__VELKTABLE* t);
static inline uint32_t velk_table_root(const __VELKTABLE* t) {
    return velk_get32(t->root);
}
void velk_table_count_rows(__VELKTABLE* t, int32_t delta);
static inline void velk_table_set_sorted(__VELKTABLE* t, uint8_t sorted) {
    velk_put8(t->td + VELK_TD_SORTED, sorted);
}

/* Rows. */
int velk_row_alloc(__VELK* h, __VELKTABLE* t, uint32_t* rowid, unsigned char** addr);
int velk_row_insert(__VELK* h, __VELKTABLE* t, uint32_t rowid);
int velk_row_free(__VELK* h, __VELKTABLE* t, uint32_t rowid);
int velk_row_remove(__VELK* h, __VELKTABLE* t, uint32_t rowid);
/* A slot taken, linked and counted, with no handle: meta rows. */
int velk_row_take(__VELK* h, __VELKTABLE* t, uint32_t* rowid, unsigned char** addr);
/* A handle's place in its table's list. */
void velk_row_attach(__VELKTABLE* t, __VELKROW* row);
void velk_row_detach(__VELKROW* row);

/* Readers. */
/* A handle of one segment file, mapped read-only; it owns `fd` from then on
 * (a core dump's subscription closes it). Null with errno when the file is
 * damaged or foreign; the caller closes `fd` then. */
__VELK* velk_subscribe_file(int fd, uint64_t size, const char* dir, const char* name);
/* The columns of a file's tables, from its ".column" rows. */
int velk_subscribe_cols(__VELK* h);
/* The segments of a mapped core dump as a subscription; null on failure. */
__VELK* velk_subscribe_core(const unsigned char* image, size_t size);
/* Nonzero for an ELF core file whose header lies inside the image. */
int velk_is_core(const unsigned char* image, size_t size);
/* The slabs listed from a ".table" row's root word, in list order. A slab
 * whose header does not fit the table is reported as damage and left out; a
 * slab listed twice is left out. -1 when the list names a slab that is not
 * there, an ".inode" row outside its slab or a loop; else the number of
 * slabs left out. */
int velk_table_slabs(__VELK* h, const unsigned char* td, velkidx* result);
/* Key comparison of two rows of `t` (negative: a first). */
int velk_compare_data(const __VELKTABLE* t, const unsigned char* a, const unsigned char* b);
int velk_row_compare(__VELKROW* a, __VELKROW* b);
/* Matching rows of one table as weak rows appended to `result`. */
int velk_query_table(__VELK* h, __VELKTABLE* t, velkidx* result, int n, const char* const* columns,
                     const void* const* values);
int velk_scan_slab(__VELKTABLE* t, velkidx* result, unsigned char* slab, int n, const __VELKCOL* const* match,
                   const void* const* values);
/* Matching rows of table `name` from every segment file under `h`, without
 * refresh and without roll-up. */
int velk_collect_rows(__VELK* h, const char* name, int n, const char* const* columns,
                      const void* const* values, velkidx* result);
/* Drops every row of the index and frees it. */
void velk_drop_rows(velkidx* rows);

/* Roll-up. A red-black tree of rows of one table ordered by key, its nodes
 * allocated 62 at a time. */
struct velk_tree;
struct velk_tree* velk_tree_new(const __VELKTABLE* t);
/* The node of `row`'s key: `row` itself, newly inserted (*inserted 1), or the
 * row already there. Null with errno when a node cannot be had. */
__VELKROW* velk_tree_insert(struct velk_tree* tree, __VELKROW* row, int* inserted);
/* Every row in ascending key order. */
void velk_tree_walk(const struct velk_tree* tree, void (*visit)(void* arg, __VELKROW* row), void* arg);
void velk_tree_free(struct velk_tree* tree);
uint32_t velk_tree_blocks(const struct velk_tree* tree);
/* Replaces the rows of `result` with one pseudo row of `t` per key, in the
 * order of first appearance, each the merge of the rows of that key. With
 * `tree` given the tree is handed over, else freed. */
int velk_rollup_rows(__VELKTABLE* t, velkidx* result, struct velk_tree** tree);

/* Core dumps: the segments found in a mapped core image written as files of
 * `dir`. */
int velk_extract_core_segments(const unsigned char* image, size_t size, const char* dir);

/* Test switches. After `after` more row slots or slabs are taken, the next
 * one fails with ENOMEM (once); negative switches it off. */
void velk_test_fail_alloc(int after);
/* Segments created from now on take this slab size; 0 restores the page
 * size. */
void velk_test_slab_size(long size);
/* Consumes one step of the allocation switch: nonzero when this allocation
 * is to fail. */
int velk_test_alloc_fails(void);
/* After `after` more rows are made by velk_row_create, the next call fails
 * with ENOMEM (once), whatever it would have taken; negative switches it
 * off. The slots a segment's own bookkeeping takes do not count. */
void velk_test_fail_row_create(int after);
/* Consumes one step of that switch. */
int velk_test_row_create_fails(void);
/* Slabs a query scanned row by row since the last call. */
uint32_t velk_test_slabs_scanned(void);

#ifdef __cplusplus
}
#endif

#endif
