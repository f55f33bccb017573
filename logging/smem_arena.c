/* Arenas, pages and pools. Free lists and cursors change only by
 * compare-and-swap and atomic add, so the writer's threads and the readers
 * need no lock. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "logging/smem_internal.h"

enum {
    /* 0xfffffc00 is 2^32 - 1024, a multiple of the page size, so rounding an accepted size up to a
       whole page cannot wrap past 32 bits. */
    SMEM_MAX_SIZE = 0xfffffc00u, /* the largest arena whose offsets fit a word */
    /* Once all 16 slots are taken, remember_writer_arena fails and smem_arena_new refuses further
       arenas. */
    SMEM_MAX_WRITER_ARENAS = 16
};

/* Arenas this process created: writer-side calls that get only a pool or an
 * instance find their arena (and so the mapping address) here. */
static struct {
    void* address;
    size_t size;
} writer_arenas[SMEM_MAX_WRITER_ARENAS];
/* Guards only writer_arenas; the shared memory itself is changed by atomics alone. */
static pthread_mutex_t writer_arenas_lock = PTHREAD_MUTEX_INITIALIZER;

/* Indexed by the SMEM_COUNT_ values. Relaxed order is enough because the values are only counts,
   not links to other data. */
static long smem_counters_[3];

void smem_count(int which, long delta) {
    __atomic_add_fetch(&smem_counters_[which], delta, __ATOMIC_RELAXED);
}

void smem_counters(long* objects, long* handles, long* instances) {
    if (objects)
        *objects = __atomic_load_n(&smem_counters_[SMEM_COUNT_OBJECTS], __ATOMIC_RELAXED);
    if (handles)
        *handles = __atomic_load_n(&smem_counters_[SMEM_COUNT_HANDLES], __ATOMIC_RELAXED);
    if (instances)
        *instances = __atomic_load_n(&smem_counters_[SMEM_COUNT_INSTANCES], __ATOMIC_RELAXED);
}

void smem_internal_error(const char* check) {
    /* The arena is shared with other processes, so a broken structure is
     * reported and the operation refused rather than ending this process. */
    fprintf(stderr, "smem: internal error: check failed: %s\n", check);
}

/* The first pass updates the slot already holding this address, so re-creating an arena at the
   same place only renews its size. The second pass takes the first empty slot, and the result is 0
   when none is left. */
static int remember_writer_arena(void* address, size_t size) {
    int done = 0;
    pthread_mutex_lock(&writer_arenas_lock);
    for (int i = 0; i < SMEM_MAX_WRITER_ARENAS && !done; ++i) {
        if (writer_arenas[i].address == address) {
            writer_arenas[i].size = size;
            done = 1;
        }
    }
    for (int i = 0; i < SMEM_MAX_WRITER_ARENAS && !done; ++i) {
        if (!writer_arenas[i].address) {
            writer_arenas[i].address = address;
            writer_arenas[i].size = size;
            done = 1;
        }
    }
    pthread_mutex_unlock(&writer_arenas_lock);
    return done;
}

/* Afterwards smem_arena_containing no longer finds this arena, so pool calls on its memory return
   null or do nothing. */
void smem_arena_forget(smem_arena* arena) {
    pthread_mutex_lock(&writer_arenas_lock);
    for (int i = 0; i < SMEM_MAX_WRITER_ARENAS; ++i) {
        if (writer_arenas[i].address == (void*)arena) {
            writer_arenas[i].address = NULL;
            writer_arenas[i].size = 0;
        }
    }
    pthread_mutex_unlock(&writer_arenas_lock);
}

/* A linear search for the slot whose [address, address + size) holds the pointer. Memory of an
   arena this process only opened as a reader is never found, and *writer is then 0. */
smem_arena* smem_arena_containing(const void* address, int* writer) {
    smem_arena* found = NULL;
    const char* p = (const char*)address;
    pthread_mutex_lock(&writer_arenas_lock);
    for (int i = 0; i < SMEM_MAX_WRITER_ARENAS && !found; ++i) {
        const char* start = (const char*)writer_arenas[i].address;
        if (start && p >= start && p < start + writer_arenas[i].size)
            found = (smem_arena*)start;
    }
    pthread_mutex_unlock(&writer_arenas_lock);
    if (writer)
        *writer = found != NULL;
    return found;
}

/* A null arena gives 0, so smem_at and smem_text on a null arena also fail. */
uint32_t smem_arena_size(const smem_arena* arena) {
    return arena ? smem_load(&smem_words(arena)[SMEM_H_END]) : 0;
}

void* smem_at(const smem_arena* arena, uint32_t offset, uint32_t length) {
    if (!arena || offset == 0)
        return NULL;
    /* The sum is taken in 64 bits so that a large offset cannot wrap: offset 0xfffffff0 with
       length 0x20 would wrap to 0x10 in 32 bits. */
    if ((uint64_t)offset + length > smem_arena_size(arena))
        return NULL;
    return (char*)arena + offset;
}

uint32_t smem_offset(const smem_arena* arena, const void* address) {
    if (!arena || !address)
        return 0;
    /* No range check is made here. A null address gives 0, which doubles as the null offset. */
    return (uint32_t)((const char*)address - (const char*)arena);
}

const char* smem_text(const smem_arena* arena, uint32_t offset) {
    const char* p = (const char*)smem_at(arena, offset, 1);
    if (!p)
        return NULL;
    /* The terminator is sought only up to the arena's end, so a text that runs off the mapping is
       refused. */
    return memchr(p, 0, smem_arena_size(arena) - offset) ? p : NULL;
}

static uint8_t* ready_byte(const smem_arena* arena) {
    /* The flag is the lowest-addressed byte of the SMEM_H_READY word, read and written with
       single-byte atomics. */
    return (uint8_t*)&smem_words(arena)[SMEM_H_READY];
}

int smem_arena_open(void* address, smem_wait_fn wait, smem_arena** arena) {
    if (!address || !arena)
        return 0;
    for (;;) {
        /* The acquire load pairs with the release store in smem_arena_new, so once 1 is seen,
           every header write and every write made by init is visible. */
        if (__atomic_load_n(ready_byte((smem_arena*)address), __ATOMIC_ACQUIRE) == 1) {
            *arena = (smem_arena*)address;
            return 1;
        }
        /* Each time the arena is not ready, wait is called; a null wait or a 0 from wait ends the
           attempt with failure. */
        if (!wait || !wait())
            return 0;
    }
}

int smem_arena_expired(const smem_arena* arena) {
    return !arena || __atomic_load_n(ready_byte(arena), __ATOMIC_ACQUIRE) != 1;
}

void smem_arena_expire(smem_arena* arena) {
    /* Readers that poll smem_arena_expired now see 1, and later opens wait again until a new
       smem_arena_new sets the flag. */
    if (arena)
        __atomic_store_n(ready_byte(arena), 0, __ATOMIC_RELEASE);
}

void* smem_arena_cookie(const smem_arena* arena) {
    if (!arena)
        return NULL;
    /* The cookie word holds the offset that the init callback stored; the whole 136-byte directory
       must lie inside the arena. */
    return smem_at(arena, smem_load(&smem_words(arena)[SMEM_H_COOKIE]), SMEM_DIRECTORY_SIZE);
}

/* ---- lists of page descriptors ---- */

static uint32_t* list_pop(smem_arena* arena, uint32_t* head) {
    /* A lock-free stack pop: if another thread changes the head between the load and the
       compare-and-swap, the loop starts over with the new head. */
    for (;;) {
        uint32_t off = smem_load(head);
        if (!off)
            return NULL;
        uint32_t* d = (uint32_t*)smem_at(arena, off, SMEM_DESC_SIZE);
        if (!d) {
            smem_internal_error("free page descriptor inside the arena");
            return NULL;
        }
        uint32_t next = smem_load(&d[SMEM_D_NEXT]);
        if (smem_cas(head, off, next)) {
            /* The popped descriptor's link is cleared so that it no longer points into the free
               list. */
            smem_store(&d[SMEM_D_NEXT], 0);
            return d;
        }
    }
}

static void list_push(smem_arena* arena, uint32_t* head, uint32_t* d) {
    uint32_t off = smem_offset(arena, d);
    for (;;) {
        uint32_t old = smem_load(head);
        /* The link is stored before the compare-and-swap publishes the descriptor, so a concurrent
           pop always sees a complete next pointer. */
        smem_store(&d[SMEM_D_NEXT], old);
        if (smem_cas(head, old, off))
            return;
    }
}

/* Moves a page's cursor by n bytes when the page has room; gives the old
 * cursor, or 0. */
static uint32_t cursor_take(uint32_t* d, uint32_t n) {
    for (;;) {
        uint32_t cur = smem_load(&d[SMEM_D_CURSOR]);
        /* Example: a page ending at 3072 with its cursor at 3040 refuses 48 bytes, since 3040 + 48
           = 3088. A returned 0 is unambiguous because cursors never stand at offset 0. */
        if ((uint64_t)cur + n > smem_load(&d[SMEM_D_END]))
            return 0;
        if (smem_cas(&d[SMEM_D_CURSOR], cur, cur + n))
            return cur;
    }
}

/* Bump allocation from the space no page has used yet. NEXT_FREE starts at 1024, so a successful
   result is never 0. */
static uint32_t region_take(smem_arena* arena, uint32_t size) {
    uint32_t* h = smem_words(arena);
    for (;;) {
        uint32_t cur = smem_load(&h[SMEM_H_NEXT_FREE]);
        uint64_t end = (uint64_t)cur + size;
        if (end > smem_load(&h[SMEM_H_END]))
            return 0;
        if (smem_cas(&h[SMEM_H_NEXT_FREE], cur, (uint32_t)end))
            return cur;
    }
}

/* Plain stores are enough because the descriptor is not yet on any shared list. FREELIST holds the
   byte offset of the header word of the list the page goes back to. */
static void desc_fill(uint32_t* d, uint32_t start, uint32_t end, uint32_t freelist, uint32_t cursor) {
    memset(d, 0, SMEM_DESC_SIZE);
    d[SMEM_D_START] = start;
    d[SMEM_D_END] = end;
    d[SMEM_D_FREELIST] = freelist;
    d[SMEM_D_CURSOR] = cursor;
    d[SMEM_D_END2] = end;
}

/* A fresh 48-byte descriptor. The list of descriptor pages ends with the
 * header's own page, whose descriptor sits at offset 0. */
static uint32_t* desc_alloc(smem_arena* arena) {
    uint32_t* h = smem_words(arena);
    uint32_t off = smem_load(&h[SMEM_H_DESCPAGES]);
    for (;;) {
        /* Offset 0 means the header page, the last page on the chain, whose descriptor sits at
           offset 0. Its cursor runs from 184 to 1024, which is room for 17 descriptors (184 + 17 ×
           48 = 1000). */
        uint32_t* page = off == 0 ? h : (uint32_t*)smem_at(arena, off, SMEM_DESC_SIZE);
        if (!page) {
            smem_internal_error("descriptor page inside the arena");
            return NULL;
        }
        uint32_t d = cursor_take(page, SMEM_DESC_SIZE);
        if (d)
            return (uint32_t*)smem_at(arena, d, SMEM_DESC_SIZE);
        if (off == 0)
            break;
        off = smem_load(&page[SMEM_D_NEXT]);
    }
    /* When every descriptor page is full, a released small page is reused, or failing that a fresh
       one is taken. A reused page is carved from its start, since its descriptor lives elsewhere. */
    uint32_t* page = list_pop(arena, &h[SMEM_H_SMALL]);
    if (page) {
        if (page[SMEM_D_END] - page[SMEM_D_START] != SMEM_PAGE_SIZE) {
            smem_internal_error("a small page has 1024 bytes");
            return NULL;
        }
        smem_store(&page[SMEM_D_CURSOR], page[SMEM_D_START]);
    } else {
        uint32_t start = region_take(arena, SMEM_PAGE_SIZE);
        if (!start)
            return NULL;
        /* A fresh page describes itself in its first descriptor. */
        page = (uint32_t*)smem_at(arena, start, SMEM_PAGE_SIZE);
        desc_fill(page, start, start + SMEM_PAGE_SIZE, SMEM_H_SMALL * 4, start + SMEM_DESC_SIZE);
    }
    /* This cannot fail on a page just set up. The page is pushed onto the chain's head so that
       later calls try it first. */
    uint32_t d = cursor_take(page, SMEM_DESC_SIZE);
    list_push(arena, &h[SMEM_H_DESCPAGES], page);
    return (uint32_t*)smem_at(arena, d, SMEM_DESC_SIZE);
}

uint32_t* smem_page_alloc(smem_arena* arena, uint32_t size) {
    uint32_t* h = smem_words(arena);
    /* Any request up to 1024 bytes gets a whole small page. A reused small page has its cursor
       reset, so the previous contents count as free. */
    if (size <= SMEM_PAGE_SIZE) {
        uint32_t* d = list_pop(arena, &h[SMEM_H_SMALL]);
        if (d) {
            if (d[SMEM_D_END] - d[SMEM_D_START] != SMEM_PAGE_SIZE) {
                smem_internal_error("a small page has 1024 bytes");
                return NULL;
            }
            smem_store(&d[SMEM_D_CURSOR], d[SMEM_D_START]);
            return d;
        }
        size = SMEM_PAGE_SIZE;
    } else {
        if (size > SMEM_MAX_SIZE)
            return NULL;
        /* Example: 1500 rounds up to 2048. */
        size = (size + SMEM_PAGE_SIZE - 1) & ~(uint32_t)(SMEM_PAGE_SIZE - 1);
        /* Released large pages would otherwise be lost for good, and a writer
         * that republishes a large configuration would exhaust the region. */
        uint32_t off = smem_load(&h[SMEM_H_LARGE]);
        uint32_t* d = off ? (uint32_t*)smem_at(arena, off, SMEM_DESC_SIZE) : NULL;
        /* Only the head of the large list is tried; if it is too small, a fresh region is taken
           even when a later released page would fit. A reused page keeps its larger size. */
        if (d && d[SMEM_D_END] - d[SMEM_D_START] >= size &&
            smem_cas(&h[SMEM_H_LARGE], off, smem_load(&d[SMEM_D_NEXT]))) {
            smem_store(&d[SMEM_D_NEXT], 0);
            smem_store(&d[SMEM_D_CURSOR], d[SMEM_D_START]);
            return d;
        }
    }
    uint32_t start = region_take(arena, size);
    if (!start)
        return NULL;
    uint32_t* d = desc_alloc(arena);
    if (!d)
        return NULL;
    /* The size decides which list smem_pool_release later returns the page to. */
    uint32_t freelist = (size == SMEM_PAGE_SIZE ? SMEM_H_SMALL : SMEM_H_LARGE) * 4;
    desc_fill(d, start, start + size, freelist, start);
    return d;
}

/* ---- arenas ---- */

int smem_arena_new(void* address, size_t size, smem_wait_fn wait, smem_init_fn init, smem_arena** arena) {
    /* The address must be 8-byte aligned, and the header page needs at least 1024 bytes. */
    if (!address || !arena || !init || ((uintptr_t)address & 7u) || size > SMEM_MAX_SIZE)
        return 0;
    if (size < SMEM_PAGE_SIZE) {
        smem_internal_error("the header page has 1024 bytes");
        return 0;
    }
    uint32_t* h = smem_words(address);
    /* Only the caller whose compare-and-swap turns the lock from 0 to 1 builds the arena; every
       other caller goes straight to smem_arena_open and waits. Each failure path below puts the
       lock back to 0 so that another attempt can start. */
    if (smem_cas(&h[SMEM_H_LOCK], 0, 1)) {
        /* Cleared first so that readers never open a half-built arena still marked ready from an
           earlier run. */
        __atomic_store_n(ready_byte((smem_arena*)address), 0, __ATOMIC_RELEASE);
        if (!remember_writer_arena(address, size)) {
            smem_store(&h[SMEM_H_LOCK], 0);
            return 0;
        }
        /* The lock word and the words from it up to NEXT_FREE keep their values; the rest of the
           header is zeroed. */
        memset(h, 0, SMEM_H_LOCK * 4);
        memset(&h[SMEM_H_NEXT_FREE], 0, SMEM_HEADER_SIZE - SMEM_H_NEXT_FREE * 4);
        /* The header page is its own descriptor at offset 0, with its cursor at 184 so that
           descriptors are carved just after the header. */
        desc_fill(h, 0, SMEM_PAGE_SIZE, SMEM_H_SMALL * 4, SMEM_HEADER_SIZE);
        h[SMEM_H_NEXT_FREE] = SMEM_PAGE_SIZE;
        h[SMEM_H_END] = (uint32_t)size;
        /* init runs before the arena is marked ready and must store the directory offset into the
           cookie word. */
        if (!init((smem_arena*)address, &h[SMEM_H_COOKIE])) {
            smem_arena_forget((smem_arena*)address);
            smem_store(&h[SMEM_H_LOCK], 0);
            return 0;
        }
        __atomic_store_n(ready_byte((smem_arena*)address), 1, __ATOMIC_RELEASE);
    }
    /* The builder opens the arena the same way as every reader. */
    return smem_arena_open(address, wait, arena);
}

/* ---- pools ---- */

static uint32_t round4(uint32_t n) {
    return (n + 3u) & ~3u;
}

void* smem_pool_new(smem_arena* arena, uint32_t size, smem_pool** pool) {
    if (!arena || !pool || size > SMEM_MAX_SIZE - SMEM_POOL_HEADER_SIZE)
        return NULL;
    /* Example: size 10 rounds to 12, plus the 16-byte pool header makes 28, so the pool gets a
       small page. */
    uint32_t need = round4(size) + SMEM_POOL_HEADER_SIZE;
    uint32_t* d = smem_page_alloc(arena, need);
    if (!d)
        return NULL;
    if (d[SMEM_D_END] - d[SMEM_D_START] < need) {
        smem_internal_error("a pool's first page holds the requested size");
        return NULL;
    }
    uint32_t* p = (uint32_t*)smem_at(arena, d[SMEM_D_START], need);
    memset(p, 0, need);
    /* The pool header sits at its first page's start; its page list begins with that page, so
       releasing the pool also returns the header. */
    p[SMEM_P_PAGES] = smem_offset(arena, d);
    p[SMEM_P_ARENA] = 0;
    smem_store(&d[SMEM_D_NEXT], 0);
    /* The cursor is moved past the header and the first block, so smem_pool_malloc fills the rest
       of the page. */
    smem_store(&d[SMEM_D_CURSOR], d[SMEM_D_START] + need);
    *pool = (smem_pool*)p;
    return (char*)p + SMEM_POOL_HEADER_SIZE;
}

void* smem_pool_malloc(smem_pool* pool, uint32_t size) {
    /* Works only in the process that created the arena, because the arena is found through
       writer_arenas. */
    smem_arena* arena = pool ? smem_arena_containing(pool, NULL) : NULL;
    if (!arena || size > SMEM_MAX_SIZE)
        return NULL;
    uint32_t n = round4(size);
    uint32_t* p = smem_words(pool);
    uint32_t addr = 0;
    /* First fit over the pool's pages. A new page goes onto the list's head, so later requests try
       it first. */
    for (uint32_t off = smem_load(&p[SMEM_P_PAGES]); off && !addr;) {
        uint32_t* d = (uint32_t*)smem_at(arena, off, SMEM_DESC_SIZE);
        if (!d) {
            smem_internal_error("pool page descriptor inside the arena");
            return NULL;
        }
        addr = cursor_take(d, n);
        off = smem_load(&d[SMEM_D_NEXT]);
    }
    if (!addr) {
        uint32_t* d = smem_page_alloc(arena, n);
        if (!d)
            return NULL;
        addr = d[SMEM_D_START];
        smem_store(&d[SMEM_D_CURSOR], addr + n);
        list_push(arena, &p[SMEM_P_PAGES], d);
    }
    void* mem = (char*)arena + addr;
    /* Memory comes back zeroed, as pages are reused without being cleared. */
    memset(mem, 0, n);
    return mem;
}

void smem_pool_release(smem_pool** pool) {
    if (!pool || !*pool)
        return;
    smem_arena* arena = smem_arena_containing(*pool, NULL);
    if (!arena)
        return;
    uint32_t off = smem_load(&smem_words(*pool)[SMEM_P_PAGES]);
    *pool = NULL;
    while (off) {
        uint32_t* d = (uint32_t*)smem_at(arena, off, SMEM_DESC_SIZE);
        if (!d) {
            smem_internal_error("pool page descriptor inside the arena");
            return;
        }
        /* The next link is read before list_push overwrites it. */
        off = smem_load(&d[SMEM_D_NEXT]);
        uint32_t list = d[SMEM_D_FREELIST];
        if (list != SMEM_H_SMALL * 4 && list != SMEM_H_LARGE * 4) {
            smem_internal_error("a page returns to its arena's small or large list");
            return;
        }
        list_push(arena, &smem_words(arena)[list / 4], d);
    }
}
