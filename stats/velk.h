#ifndef HAL_STATS_VELK_H
#define HAL_STATS_VELK_H

/* Statistics tables in shared-memory segment files.
 *
 * One writer process creates a segment, registers its tables, creates rows
 * and writes their values in place through the addresses velk_row_field
 * gives; readers map the same file and read the values while the writer
 * keeps updating them. The file format (slab headers, the ".table",
 * ".column", ".inode" and ".label" rows) is what other processes depend on;
 * the records below are this process's own view of it.
 *
 * Results are 0 for success and -1 with errno set (EINVAL for bad arguments
 * and damaged segments, ENOENT for missing columns). Reports go to standard
 * error in the manner of warn(3) and warnx(3). The library takes no locks: a
 * handle and everything reached from it belong to one thread at a time. */

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Base directory of every segment path, read at each use. Left at its
 * initial value ("/var/velk") the path is re-rooted under HAL_ROOT when that
 * variable is set; a value the program stores here is used as given. */
extern const char* velk_path;

/* Column types. */
enum {
    VELK_TYPE_HIDDEN = 0, /* the writer's own: never recorded for readers */
    VELK_TYPE_INT = 1,    /* signed, host byte order, 1 2 4 or 8 bytes */
    VELK_TYPE_UINT = 2,   /* unsigned, host byte order, 1 2 4 or 8 bytes */
    VELK_TYPE_TEXT = 3,   /* NUL-terminated when shorter than the field */
    VELK_TYPE_BITS = 4,
    VELK_TYPE_DOTTED = 5,
    VELK_TYPE_HEX = 6
};

/* How rows of equal key are merged, per column; 0 marks a key column. */
enum { VELK_RULE_KEY = 0, VELK_RULE_OR = 1, VELK_RULE_SUM = 2, VELK_RULE_MIN = 3, VELK_RULE_MAX = 4 };

/* Handle kinds. */
enum {
    VELK_KIND_CREATED = 1,
    VELK_KIND_SUBSCRIBED = 2,
    VELK_KIND_FILE = 3,
    VELK_KIND_READ = 4,
    VELK_KIND_UNION = 5
};

/* A growable array of pointers; slots from c to cap - 1 are null. */
typedef struct velkidx {
    uint32_t cap;
    uint32_t c;
    void** p;
} velkidx;

/* One mapping of a segment: slabs from base up to limit. */
struct velk_alloc {
    unsigned char* base;
    unsigned char* limit;
    struct velk_alloc* next;
};

/* A column of a table: `size` bytes at `offset` of the row. */
typedef struct __VELKCOL {
    const char* name;
    uint32_t size;
    uint32_t offset;
    uint32_t type;
    uint32_t rule;
} __VELKCOL;

struct __VELKROW;

/* One open segment. */
typedef struct __VELK {
    char name[32];         /* file name; cleared once the file is unlinked */
    char dir[32];          /* "private" until published */
    uint32_t segid;        /* instance number, counted per process from 1 */
    int fd;                /* -1 for a segment kept in process memory */
    uint32_t growth;       /* 1: 2 MiB steps; 0: doubling */
    uint32_t kind;         /* VELK_KIND_* */
    uint32_t slabsz;       /* the page size */
    velkidx slabs;         /* slab addresses by slab number */
    velkidx tables;        /* __VELKTABLE by table id */
    velkidx children;      /* owned __VELK handles combined under this one */
    unsigned char* next_page;
    struct velk_alloc* allocs; /* newest first */
    struct timespec dir_ctime; /* of a subscribed directory when it was read */
    struct timespec dir_read;  /* when it was read, since the epoch */
    char* sub_path;            /* the whole name a subscription was opened with */
} __VELK;

/* A table of a segment, owned by its handle. */
typedef struct __VELKTABLE {
    __VELK* stat;
    uint16_t tableid;
    uint32_t rowsize;
    unsigned char* root; /* the slab-list word in the table's ".table" row */
    unsigned char* td;   /* the table's ".table" row */
    velkidx free;        /* slabs with a free slot (writer only) */
    __VELKCOL* col;
    uint32_t col_count;
    __VELKCOL* key_col;
    uint32_t key_col_count;
    uint8_t flags; /* VELK_TABLE_ROLLUP */
    struct __VELKROW* handles;
} __VELKTABLE;

enum { VELK_TABLE_ROLLUP = 1 };

/* A reference to a row. */
typedef struct __VELKROW {
    struct __VELKROW* next;
    struct __VELKROW** pprev;
    int32_t refcnt;
    unsigned char* data;
    uint32_t rowid; /* VELK_PSEUDO_ROWID for a row in process memory */
    __VELKTABLE* table;
    uint8_t flags; /* VELK_ROW_OWNED */
} __VELKROW;

enum { VELK_ROW_OWNED = 1 };
#define VELK_PSEUDO_ROWID 0xFFFFFFFFu

/* Segments. */
int velk_create(__VELK** out, const char* name);
int velk_publish(__VELK* h, const char* dir);
int velk_unlink(__VELK* h);
void velk_destroy(__VELK* h);
void velk_dealloc(__VELK* h);

/* Tables. */
int velk_table_register(__VELK* h, __VELKTABLE** out, const char* name, const __VELKCOL* cols,
                        uint32_t ncols, uint32_t rowsize);
__VELKTABLE* velk_table(__VELK* h, const char* name);
const char* velk_table_name(const __VELKTABLE* t);
/* Each stores 0 (and a null array) and returns -1 with ENOENT when the
 * handle has no table of that name. */
int velk_table_row_size(__VELK* h, const char* name, uint32_t* rowsize);
int velk_table_info(__VELK* h, const char* name, __VELKCOL** cols, uint32_t* ncols);
int velk_is_table_sorted(__VELK* h, const char* name);

/* Rows. */
int velk_row_create(__VELK* h, __VELKTABLE* t, __VELKROW** out);
int velk_row_create_n(__VELK* h, __VELKTABLE* t, __VELKROW** rows, int n);
int velk_pseudo_row_create(__VELKTABLE* t, __VELKROW** out);
int velk_alloc_weak_ref_row(__VELKTABLE* t, velkidx* result, unsigned char* row, unsigned char* slab,
                            uint32_t slot);
void velk_row_ref(__VELKROW* row);
int velk_row_drop(__VELKROW* row);
void velk_row_preserve(__VELKROW* row);
int velk_row_field(__VELKROW* row, const char* column, void** addr);
int64_t velk_row_field_signed(__VELKROW* row, const char* column);
uint64_t velk_row_field_unsigned(__VELKROW* row, const char* column);
int velk_row_description(__VELKROW* row, __VELKCOL** cols, uint32_t* ncols);
int velk_row_info(__VELKROW* row, __VELKCOL** cols, uint32_t* ncols);
__VELKTABLE* velk_row_table(__VELKROW* row);

/* Readers. A subscription (velk_subscribe) combines every segment file of a
 * directory, velk_read one file (a segment or a core dump of a writer),
 * velk_union handles opened before, which it then owns. Queries hand out
 * rows that the caller drops, and an array that the caller frees; while any
 * row is held a subscription is not refreshed and must not be released.
 * Rows of equal key coming from several files are merged by the columns'
 * rules when the table has any. */
int velk_subscribe(__VELK** out, const char* dir);
int velk_read(__VELK** out, const char* path);
int velk_union(__VELK** out, __VELK** handles, int count);
/* Re-reads a subscribed directory that changed since it was read (always,
 * when forced); nothing while rows of the handle are held. */
void velk_refresh(__VELK* h, int force);
/* The rows of `table` whose n match columns equal the values: for a text
 * column a NUL-terminated string, for any other the address of the
 * column's bytes. A column the table lacks gives no rows and 0; more match
 * columns than the table has columns, EINVAL. `rows` may be null: the
 * count alone. */
int velk_query(__VELK* h, const char* table, int n, const char* const* columns, const void* const* values,
               __VELKROW*** rows, int* count);
/* The matching rows merged into one. -1 when none matches, and -1 when a
 * merge met a column it cannot merge: the row is handed out all the same. */
int velk_query_rollup(__VELK* h, const char* table, int n, const char* const* columns,
                      const void* const* values, __VELKROW** row);
/* Merges `src` into `dst` by the rules of dst's table; -1 with EINVAL when
 * a column's size does not suit its rule (the others are merged). */
int velk_merge_row(__VELKROW* dst, __VELKROW* src);

/* Column values as text. velk_strlen gives the buffer size (NUL included)
 * the text of a value needs; velk_print and velk_parse convert the types
 * VELK_TYPE_BITS, VELK_TYPE_DOTTED and VELK_TYPE_HEX. On a failed parse
 * `*end` names the character where it stopped. */
size_t velk_strlen(uint32_t type, uint32_t size);
int velk_print(const void* value, char* buf, uint32_t type, uint32_t size);
int velk_parse(const char* text, const char** end, void* value, uint32_t type, uint32_t size);

/* A new segment file at `path` holding every table of `h` (those whose
 * names hold "/" only when `with_slash` is 1) merged by key and sorted; the
 * file's last component must be a valid segment name. */
int velk_merge(__VELK* h, const char* path, int with_slash);
/* The segments a writer had mapped, out of a core dump of it, as the files
 * "segment_0", "segment_1" ... of `dir`. */
int velk_extract(const char* core, const char* dir);

#ifdef __cplusplus
}
#endif

#endif
