// Segment files: where they live, their slabs, growth, publication and
// release.
#include <err.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "base/HalRoot.h"
#include "stats/velk_internal.h"

namespace {

// velk_join compares velk_path with this array's address, not its text, so only the untouched
// default goes through Hal::rootedPath; a path the program sets is used as given.
char const kDefaultPath[] = "/var/velk";
// Segments are created under this directory and stay there until published.
char const kPrivate[] = "private";

// Process-wide; each created segment takes the next value, starting at 1.
std::atomic<uint32_t> g_nextSegid{1};
// Failure switches for tests; -1 is off.
std::atomic<int> g_failAfter{-1};
std::atomic<int> g_failRowCreateAfter{-1};
// 0 or less means the page size is used.
std::atomic<long> g_testSlabSize{0};

// One step of a failure switch: nonzero, with ENOMEM, on the call the
// switch was set for; the switch is then off.
int stepFailSwitch(std::atomic<int>& left) {
    int n = left.load(std::memory_order_relaxed);
    if (n < 0) {
        return 0;
    }
    // Set to 2, the first two calls pass (2 to 1, 1 to 0), the third fails and leaves -1, and
    // later calls pass.
    left.store(n - 1, std::memory_order_relaxed);
    if (n == 0) {
        errno = ENOMEM;
        return 1;
    }
    return 0;
}

// Keeps errno across clean-up calls that may change it.
struct SavedErrno {
    int e = errno;
    ~SavedErrno() { errno = e; }
};

// Segment names: a lower-case letter, then lower-case letters, digits, "_",
// "." and "-", at most 31 characters.
bool validSegmentName(char const* name) {
    // Also rejects the empty name, whose first byte '\0' is below 'a'. Characters such as '/' are
    // refused, so a name stays one file inside its directory.
    if (name[0] < 'a' || name[0] > 'z') {
        return false;
    }
    size_t n = 0;
    for (char const* p = name; *p != '\0'; ++p, ++n) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        // n counts the characters before this one, so the character at index VELK_SEGNAME_MAX is
        // refused and at most VELK_SEGNAME_MAX characters pass.
        if (!ok || n >= VELK_SEGNAME_MAX) {
            return false;
        }
    }
    return true;
}

long slabSize() {
    long s = g_testSlabSize.load();
    // sysconf can return -1; usableSlabSize then rejects it.
    return s > 0 ? s : sysconf(_SC_PAGESIZE);
}

// The occupancy map has one bit per slot: a slab of one-unit rows may not
// have more slots than that.
bool usableSlabSize(long s) {
    return s > VELK_SLAB_HDR && s % VELK_UNIT == 0 && velk_slots(static_cast<uint32_t>(s), 1) <= VELK_MAX_SLOTS;
}

int mkdirOne(char const* path) {
    // An existing entry counts as done.
    if (mkdir(path, 0777) == 0 || errno == EEXIST) {
        return 0;
    }
    return -1;
}

// Every missing directory of `path`, parents first.
int mkdirAll(char* path) {
    // Each '/' after the first character is cut to end the string for one mkdir and then put back,
    // so `path` must be writable; starting at index 1 skips the root of an absolute path.
    for (char* p = path + 1; *p != '\0'; ++p) {
        if (*p == '/') {
            *p = '\0';
            int rc = mkdirOne(path);
            *p = '/';
            if (rc != 0) {
                return -1;
            }
        }
    }
    return mkdirOne(path);
}

}  // namespace

extern "C" {

// Base directory of all segments, settable by the program; kDefaultPath explains how the default
// is treated.
const char* velk_path = kDefaultPath;

int velk_join(char* out, const char* dir, const char* name) {
    std::string base = velk_path == kDefaultPath ? Hal::rootedPath(kDefaultPath) : std::string(velk_path);
    // `out` must hold VELK_PATHSZ bytes; a longer path is reported as ENAMETOOLONG rather than
    // used cut short.
    int n = name != nullptr ? snprintf(out, VELK_PATHSZ, "%s/%s/%s", base.c_str(), dir, name)
                            : snprintf(out, VELK_PATHSZ, "%s/%s", base.c_str(), dir);
    if (n < 0 || n >= VELK_PATHSZ) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

int velk_mkdir(const char* dir) {
    char path[VELK_PATHSZ];
    if (velk_join(path, dir, nullptr) != 0) {
        return -1;
    }
    // Callers in this file ignore the result; the open or rename that follows reports any failure.
    return mkdirAll(path);
}

int velkidx_resize(velkidx* idx, uint32_t cap) {
    // Never shrinks below the items held; a capacity of 0 still allocates one pointer, so realloc
    // never gets size 0.
    if (cap < idx->c) {
        cap = idx->c;
    }
    void** p = static_cast<void**>(realloc(idx->p, sizeof(void*) * (cap == 0 ? 1 : cap)));
    if (p == nullptr) {
        return -1;
    }
    // Slots beyond the old capacity start as null.
    for (uint32_t i = idx->cap; i < cap; ++i) {
        p[i] = nullptr;
    }
    idx->p = p;
    idx->cap = cap;
    return 0;
}

int velkidx_add(velkidx* idx, void* item) {
    if (item == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (idx->c == idx->cap) {
        // Doubling past UINT32_MAX would overflow the capacity, so that is reported as ENOMEM.
        if (idx->cap > UINT32_MAX / 2) {
            errno = ENOMEM;
            return -1;
        }
        if (velkidx_resize(idx, idx->cap == 0 ? 1 : idx->cap * 2) != 0) {
            return -1;
        }
    }
    idx->p[idx->c] = item;
    // Returns the new item's index, which velk_slab_alloc uses as the slab number.
    return static_cast<int>(idx->c++);
}

void velkidx_remove(velkidx* idx, uint32_t i) {
    if (i >= idx->c) {
        return;
    }
    // Order is not kept: the last item takes the removed place. Out-of-range indexes are ignored.
    idx->p[i] = idx->p[idx->c - 1];
    idx->p[--idx->c] = nullptr;
}

void velkidx_free(velkidx* idx) {
    free(idx->p);
    idx->p = nullptr;
    idx->c = idx->cap = 0;
}

int velk_damage(const __VELK* h, const char* op, int line) {
    warnx("%s(%d): velk segment %s/%s appears to be damaged", op, line, h->dir, h->name);
    // Always -1 with EINVAL, so callers can return its result directly.
    errno = EINVAL;
    return -1;
}

// velk_test_alloc_fails is called both by velk_slab_alloc and by the row slot takers, so one count
// covers all of them.
void velk_test_fail_alloc(int after) {
    g_failAfter.store(after);
}

void velk_test_slab_size(long size) {
    g_testSlabSize.store(size);
}

int velk_test_alloc_fails(void) {
    return stepFailSwitch(g_failAfter);
}

void velk_test_fail_row_create(int after) {
    g_failRowCreateAfter.store(after);
}

int velk_test_row_create_fails(void) {
    return stepFailSwitch(g_failRowCreateAfter);
}

int velk_mmap(__VELK* h, uint32_t n, int prot, uint32_t first, const char* tag) {
    // Counted in 64 bits: on a 32-bit system the slabs of a file past 4 GiB
    // would wrap the length round to a short mapping, and the slab addresses
    // handed out would lie past its end.
    uint64_t bytes = static_cast<uint64_t>(n) * h->slabsz;
    size_t len = static_cast<size_t>(bytes);
    if (len != bytes) {
        errno = EOVERFLOW;
        SavedErrno keep;
        warn("%s: mmap", tag);
        return -1;
    }
    struct velk_alloc* a = static_cast<struct velk_alloc*>(calloc(1, sizeof *a));
    if (a == nullptr) {
        warn("%s: calloc", tag);
        return -1;
    }
    unsigned char* base;
    // A file-backed segment maps the slabs from file offset first × slabsz, shared so readers see
    // the stores; a segment without a file gets zeroed heap memory instead.
    if (h->fd >= 0) {
        void* m = mmap(nullptr, len, prot, MAP_SHARED, h->fd, static_cast<off_t>(first) * h->slabsz);
        if (m == MAP_FAILED) {
            SavedErrno keep;
            warn("%s: mmap", tag);
            free(a);
            return -1;
        }
        base = static_cast<unsigned char*>(m);
    } else {
        base = static_cast<unsigned char*>(calloc(n, h->slabsz));
        if (base == nullptr) {
            SavedErrno keep;
            warn("%s: calloc", tag);
            free(a);
            return -1;
        }
    }
    // Each mapping goes to the head of h->allocs, so h->allocs is the newest, and next_page starts
    // at its first slab.
    a->base = base;
    a->limit = base + len;
    a->next = h->allocs;
    h->allocs = a;
    h->next_page = base;
    return 0;
}

// Undoes velk_mmap by the same test on h->fd.
void velk_munmap(__VELK* h, struct velk_alloc* a) {
    if (h->fd >= 0) {
        if (munmap(a->base, static_cast<size_t>(a->limit - a->base)) != 0) {
            warn("%s: munmap", "velk_munmap");
        }
    } else {
        free(a->base);
    }
    free(a);
}

unsigned char* velk_slab_alloc(__VELK* h, uint16_t tableid, uint32_t rowsize) {
    if (velk_test_alloc_fails()) {
        return nullptr;
    }
    // A new mapping is needed when none exists or the newest has handed out its last slab.
    if (h->next_page == nullptr || h->allocs == nullptr || h->next_page == h->allocs->limit) {
        uint32_t have = h->slabs.c;
        uint32_t n;
        // The first mapping, and every mapping while growth is 1, is a fixed step: VELK_STEP /
        // slabsz slabs for a file, one slab in memory. Otherwise each mapping doubles the last:
        // after one of 16 slabs, the next has 32.
        if (h->growth == 1 || h->allocs == nullptr) {
            n = h->fd >= 0 ? VELK_STEP / h->slabsz : 1;
        } else {
            n = 2 * static_cast<uint32_t>((h->allocs->limit - h->allocs->base) / h->slabsz);
        }
        if (h->fd >= 0) {
            // `have` slabs are already handed out, so the new slabs start at file offset have ×
            // slabsz, and the file grows to have + n slabs.
            off_t old = static_cast<off_t>(have) * h->slabsz;
            off_t len = static_cast<off_t>(have + n) * h->slabsz;
            if (ftruncate(h->fd, len) != 0) {
                warn("%s: ftruncate", "velk_slab_alloc");
                return nullptr;
            }
            // A sparse extension would leave the first store into a slab the
            // file system has no room for to end the writer with SIGBUS;
            // the blocks are reserved now so that growth fails instead.
            int rc;
            do {
                // posix_fallocate returns its error instead of setting errno; an interrupted call
                // is retried.
                rc = posix_fallocate(h->fd, old, len - old);
            } while (rc == EINTR);
            // On failure the file is cut back to the slabs already handed out, and errno is set to
            // the fallocate error.
            if (rc != 0) {
                errno = rc;
                warn("%s: ftruncate", "velk_slab_alloc");
                if (ftruncate(h->fd, old) != 0) {
                    // The file keeps the unreserved tail; nothing maps it.
                }
                errno = rc;
                return nullptr;
            }
        }
        if (velk_mmap(h, n, PROT_READ | PROT_WRITE, have, "velk_slab_alloc") != 0) {
            return nullptr;
        }
    }
    // The occupancy map and parent are not written: freshly extended file space and calloc'd
    // memory read as zero.
    unsigned char* slab = h->next_page;
    int number = velkidx_add(&h->slabs, slab);
    if (number < 0) {
        return nullptr;
    }
    h->next_page += h->slabsz;
    memcpy(slab + VELK_SH_MAGIC, VELK_MAGIC, 4);
    velk_put16(slab + VELK_SH_TABLEID, tableid);
    velk_put16(slab + VELK_SH_UNITS, static_cast<uint16_t>(velk_units(rowsize)));
    // The slab id is its index in h->slabs shifted up 8 bits, with 0xFF in the low byte that row
    // ids use for the slot: slab number 3 gets 0x3FF.
    velk_put32(slab + VELK_SH_ID, (static_cast<uint32_t>(number) << 8) | 0xFF);
    velk_put32(slab + VELK_SH_SEGID, h->segid);
    return slab;
}

unsigned char* velk_slab(__VELK* h, uint32_t id) {
    // The slab number from the id's upper bits indexes h->slabs, so a row id and its slab's id
    // find the same slab.
    uint32_t number = velk_slab_number(id);
    if (number < h->slabs.c && h->slabs.p[number] != nullptr) {
        return static_cast<unsigned char*>(h->slabs.p[number]);
    }
    // A created segment, or one without a file, already holds every slab it has, so an unknown
    // number is an error.
    if (h->kind == VELK_KIND_CREATED || h->fd < 0) {
        return nullptr;
    }
    // A reader follows a writer that has grown the file since it was mapped.
    struct stat st;
    if (fstat(h->fd, &st) != 0) {
        return nullptr;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size % h->slabsz != 0) {
        warnx("segment is not an even number of slabs: %u %% %u = %u", static_cast<unsigned>(size),
              h->slabsz, static_cast<unsigned>(size % h->slabsz));
        return nullptr;
    }
    // Slabs beyond those already mapped are mapped read-only as one block and added to h->slabs in
    // order, so their numbers match their places in the file.
    uint64_t total = size / h->slabsz;
    if (total > h->slabs.c && total <= UINT32_MAX) {
        uint32_t first = h->slabs.c;
        uint32_t n = static_cast<uint32_t>(total) - first;
        if (velk_mmap(h, n, PROT_READ, first, "velk_slab") != 0) {
            return nullptr;
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (velkidx_add(&h->slabs, h->next_page + static_cast<size_t>(i) * h->slabsz) < 0) {
                break;
            }
        }
        // A reader never allocates, so the mapping is marked used up.
        h->next_page = h->allocs->limit;
    }
    if (number < h->slabs.c && h->slabs.p[number] != nullptr) {
        return static_cast<unsigned char*>(h->slabs.p[number]);
    }
    return nullptr;
}

unsigned char* velk_inode_row(__VELK* h, uint32_t id) {
    // A slab id names no row.
    if (velk_is_slab_id(id)) {
        return nullptr;
    }
    unsigned char* slab = velk_slab(h, id);
    if (slab == nullptr) {
        return nullptr;
    }
    // Rows start after the slab header, each units × VELK_UNIT bytes: slot 3 of 2-unit rows begins
    // 6 units past the header. A row that would run past the slab's end is refused.
    size_t at = VELK_SLAB_HDR + static_cast<size_t>(id & 0xFF) * velk_get16(slab + VELK_SH_UNITS) * VELK_UNIT;
    if (at + VELK_IN_SIZE > h->slabsz) {
        return nullptr;
    }
    return slab + at;
}

uint32_t velk_inode_walk_limit(const __VELK* h) {
    // One more than the rows all mapped slabs could hold, so a walk that exceeds it is going round
    // a loop.
    return h->slabs.c * VELK_MAX_SLOTS + 1;
}

int _velk_create(__VELK* h, const char* name) {
    long s = slabSize();
    // A null name makes a segment kept in memory only, with no file; a given name is checked
    // before anything is written.
    if ((name != nullptr && !validSegmentName(name)) || !usableSlabSize(s)) {
        errno = EINVAL;
        return -1;
    }
    // Every field of the handle is reset, whatever the caller left in it.
    memset(h, 0, sizeof *h);
    if (name != nullptr) {
        snprintf(h->name, sizeof h->name, "%s", name);
    }
    snprintf(h->dir, sizeof h->dir, "%s", kPrivate);
    h->segid = g_nextSegid.fetch_add(1);
    h->slabsz = static_cast<uint32_t>(s);
    // Growth 1 keeps every new mapping at the fixed step.
    h->growth = 1;
    h->kind = VELK_KIND_CREATED;
    h->fd = -1;

    char path[VELK_PATHSZ];
    if (name != nullptr) {
        // Directories and files as every reader of the tree expects them:
        // readable by all, the file writable by its writer alone.
        if (velk_join(path, kPrivate, name) != 0) {
            warn("%s: open", "_velk_create");
            return -1;
        }
        velk_mkdir(kPrivate);
        // O_TRUNC: an earlier private file with this name starts afresh.
        h->fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (h->fd < 0) {
            warn("%s: open", "_velk_create");
            return -1;
        }
    }

    __VELKTABLE* label = nullptr;
    uint32_t rowid;
    unsigned char* row;
    // The system tables are registered before any row is taken, and the ".label" row then goes
    // through velk_row_take like any other. On failure whatever was set up is released and the
    // file removed, keeping the first error.
    if (velk_table_register(h, nullptr, ".table", velk_table_cols, 5, VELK_TD_SIZE) != 0 ||
        velk_table_register(h, nullptr, ".inode", nullptr, 0, VELK_IN_SIZE) != 0 ||
        velk_table_register(h, &label, ".label", velk_label_cols, 4, VELK_LB_SIZE) != 0 ||
        velk_row_take(h, label, &rowid, &row) != 0) {
        SavedErrno keep;
        velk_release(h);
        if (name != nullptr) {
            unlink(path);
        }
        return -1;
    }
    // The label row records the creation time as ctime text without its newline, empty if ctime_r
    // fails, and as seconds cut to 32 bits.
    time_t now = time(nullptr);
    char when[32];
    if (ctime_r(&now, when) == nullptr) {
        when[0] = '\0';
    }
    when[strcspn(when, "\n")] = '\0';
    velk_put_text(row + VELK_LB_TREE, 8, VELK_LABEL_OWN);
    velk_put_text(row + VELK_LB_NAME, VELK_NAME_FIELD, h->name);
    velk_put_text(row + VELK_LB_CTIME, 26, when);
    velk_put32(row + VELK_LB_TIME, static_cast<uint32_t>(static_cast<int32_t>(now)));
    return 0;
}

// On failure the handle is freed and *out is left as it was.
int velk_create(__VELK** out, const char* name) {
    if (out == nullptr) {
        errno = EINVAL;
        return -1;
    }
    __VELK* h = static_cast<__VELK*>(calloc(1, sizeof(__VELK)));
    if (h == nullptr) {
        return -1;
    }
    if (_velk_create(h, name) != 0) {
        SavedErrno keep;
        free(h);
        return -1;
    }
    *out = h;
    return 0;
}

int velk_publish(__VELK* h, const char* dir) {
    // Only a named segment this process created can be published.
    if (h == nullptr || h->kind != VELK_KIND_CREATED || dir == nullptr || h->name[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    char shortDir[sizeof h->dir];
    // The directory name is cut to the size of h->dir, so the name joined here is the one stored
    // on success.
    snprintf(shortDir, sizeof shortDir, "%s", dir);
    char from[VELK_PATHSZ];
    char to[VELK_PATHSZ];
    if (velk_join(from, kPrivate, h->name) != 0 || velk_join(to, shortDir, h->name) != 0) {
        return -1;
    }
    velk_mkdir(shortDir);
    // rename moves the file out of the private directory into `dir`.
    int rc = rename(from, to);
    // The handle names the place the file is in, so that a failed move
    // leaves it removable where it stayed.
    if (rc == 0) {
        memcpy(h->dir, shortDir, sizeof h->dir);
    }
    return rc;
}

int velk_unlink(__VELK* h) {
    if (h == nullptr || h->kind != VELK_KIND_CREATED) {
        errno = EINVAL;
        return -1;
    }
    // An empty name means the segment has no file or its file was already removed.
    if (h->name[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    char path[VELK_PATHSZ];
    if (velk_join(path, h->dir, h->name) != 0) {
        return -1;
    }
    if (unlink(path) != 0) {
        return -1;
    }
    // Clearing the name makes a second call fail with ENOENT and makes velk_publish refuse the
    // handle.
    h->name[0] = '\0';
    return 0;
}

void velk_release(__VELK* h) {
    if (h == nullptr) {
        return;
    }
    // The walk ends at the first table slot already cleared.
    for (uint32_t i = 0; i < h->tables.c && h->tables.p[i] != nullptr; ++i) {
        __VELKTABLE* t = static_cast<__VELKTABLE*>(h->tables.p[i]);
        velkidx_free(&t->free);
        if (t->handles != nullptr && h->kind == VELK_KIND_SUBSCRIBED) {
            warnx("BUG: velk_dealloc invoked on a handle with rows outstanding; release all rows before "
                  "calling velk_dealloc");
        }
        while (t->handles != nullptr) {
            __VELKROW* row = t->handles;
            velk_row_detach(row);
            // A subscribed segment's handles belong to the caller: they are detached and emptied,
            // so a later velk_row_drop frees only the handle. A created segment's handles are
            // freed here.
            if (h->kind == VELK_KIND_SUBSCRIBED) {
                // The caller still owns the handle; it may only drop it now.
                row->data = nullptr;
                row->table = nullptr;
            } else {
                free(row);
            }
        }
        for (uint32_t c = 0; c < t->col_count; ++c) {
            free(const_cast<char*>(t->col[c].name));
        }
        free(t->col);
        free(t->key_col);
        free(t);
        h->tables.p[i] = nullptr;
    }
    // Every mapping is undone, file-backed or heap.
    while (h->allocs != nullptr) {
        struct velk_alloc* a = h->allocs;
        h->allocs = a->next;
        velk_munmap(h, a);
    }
    h->next_page = nullptr;
    // Child segments are destroyed: their files are removed and their handles freed.
    for (uint32_t i = 0; i < h->children.c; ++i) {
        velk_destroy(static_cast<__VELK*>(h->children.p[i]));
    }
    if (h->fd >= 0) {
        if (h->kind == VELK_KIND_CREATED) {
            // Slabs of the last step never handed out go back to the file
            // system; a kept or published segment holds only used slabs.
            if (ftruncate(h->fd, static_cast<off_t>(h->slabs.c) * h->slabsz) != 0) {
                warn("%s: ftruncate", "velk_release");
            }
        }
        close(h->fd);
        h->fd = -1;
    }
    velkidx_free(&h->slabs);
    velkidx_free(&h->tables);
    velkidx_free(&h->children);
    free(h->sub_path);
    h->sub_path = nullptr;
}

void velk_dealloc(__VELK* h) {
    if (h == nullptr) {
        return;
    }
    // The handle's memory goes too; the segment's file stays.
    velk_release(h);
    free(h);
}

void velk_destroy(__VELK* h) {
    if (h == nullptr) {
        return;
    }
    // errno is kept so velk_destroy can run in clean-up after another failure; a failed unlink is
    // not reported.
    SavedErrno keep;
    velk_unlink(h);
    velk_dealloc(h);
}

}  // extern "C"
