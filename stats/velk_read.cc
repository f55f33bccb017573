// Readers: segment files opened read-only, directory subscriptions, unions
// of handles and their refresh.
//
// Every file a reader opens is another process's output. What it says is
// checked before it is followed: a file whose meta tables or columns
// disagree with the format is refused, a damaged slab of a table is left
// out of the table, and no walk goes past a mapping or round a loop.
#include <dirent.h>
#include <err.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/HalRoot.h"
#include "base/TimeSource.h"
#include "stats/velk_internal.h"

namespace {

struct SavedErrno {
    int e = errno;
    ~SavedErrno() { errno = e; }
};

// The meta tables' names and row sizes are part of the format.
struct MetaTable {
    char const* name;
    uint32_t rowsize;
};
MetaTable const kMeta[] = {
    {".table", VELK_TD_SIZE},
    {".column", VELK_CD_SIZE},
    {".inode", VELK_IN_SIZE},
    {".label", VELK_LB_SIZE},
};

__VELKTABLE* tableAt(__VELK const* h, uint32_t id) {
    return id < h->tables.c ? static_cast<__VELKTABLE*>(h->tables.p[id]) : nullptr;
}

int invalid() {
    errno = EINVAL;
    return -1;
}

// A slab's header agrees with the table whose ".table" row is `td`: its
// magic, its table, row units of the table's row size, and no occupied
// slot beyond its slots.
bool slabFits(__VELK const* h, unsigned char const* slab, unsigned char const* td) {
    if (memcmp(slab + VELK_SH_MAGIC, VELK_MAGIC, 4) != 0 ||
        velk_get16(slab + VELK_SH_TABLEID) != velk_get16(td + VELK_TD_TABLEID)) {
        return false;
    }
    uint32_t units = velk_get16(slab + VELK_SH_UNITS);
    if (units == 0 || units != velk_units(velk_get16(td + VELK_TD_ROWSZ))) {
        return false;
    }
    uint32_t slots = velk_slots(h->slabsz, units);
    return slots != 0 && (velk_get64(slab + VELK_SH_INUSE) & ~velk_full_map(slots)) == 0;
}

// Calls `fn` with every occupied row of the slabs, in list order and slot
// order. The slabs have passed slabFits.
template <class Fn>
int eachRow(velkidx const& slabs, Fn fn) {
    for (uint32_t s = 0; s < slabs.c; ++s) {
        unsigned char* slab = static_cast<unsigned char*>(slabs.p[s]);
        uint32_t units = velk_get16(slab + VELK_SH_UNITS);
        for (uint64_t inuse = velk_get64(slab + VELK_SH_INUSE); inuse != 0; inuse &= inuse - 1) {
            uint32_t slot = static_cast<uint32_t>(__builtin_ctzll(inuse));
            if (fn(velk_slot_addr(slab, slot, units)) != 0) {
                return -1;
            }
        }
    }
    return 0;
}

// The slabs of a table that the file must hold undamaged.
int wholeTableSlabs(__VELK* h, unsigned char const* td, velkidx* slabs) {
    int rc = velk_table_slabs(h, td, slabs);
    if (rc != 0) {
        velkidx_free(slabs);
        return invalid();
    }
    return 0;
}

// One table record from its ".table" row.
int addTable(__VELK* h, unsigned char* row) {
    __VELKTABLE* t = static_cast<__VELKTABLE*>(calloc(1, sizeof(__VELKTABLE)));
    if (t == nullptr) {
        return -1;
    }
    t->stat = h;
    t->tableid = velk_get16(row + VELK_TD_TABLEID);
    t->rowsize = velk_get16(row + VELK_TD_ROWSZ);
    t->root = row + VELK_TD_ROOT;
    t->td = row;
    int pos = velkidx_add(&h->tables, t);
    if (pos < 0) {
        free(t);
        return -1;
    }
    // From here the handle owns the record.
    if (pos != t->tableid || memchr(row + VELK_TD_NAME, 0, VELK_NAME_FIELD) == nullptr) {
        return invalid();
    }
    char const* name = reinterpret_cast<char const*>(row + VELK_TD_NAME);
    if (t->tableid < VELK_TID_FIRST_USER) {
        MetaTable const& m = kMeta[t->tableid];
        return strcmp(name, m.name) == 0 && t->rowsize == m.rowsize ? 0 : invalid();
    }
    return velk_valid_table_name(name) && t->rowsize != 0 ? 0 : invalid();
}

// The tables, from the ".table" rows listed from slot 0 of slab 0.
int loadTables(__VELK* h) {
    unsigned char* td = static_cast<unsigned char*>(h->slabs.p[0]) + VELK_SLAB_HDR;
    velkidx slabs = {0, 0, nullptr};
    if (wholeTableSlabs(h, td, &slabs) != 0) {
        return -1;
    }
    int rc = eachRow(slabs, [h](unsigned char* row) { return addTable(h, row); });
    velkidx_free(&slabs);
    if (rc != 0) {
        return -1;
    }
    return h->tables.c >= VELK_TID_FIRST_USER ? 0 : invalid();
}

// One column from its ".column" row.
int addColumn(__VELK* h, unsigned char const* row) {
    __VELKTABLE* t = tableAt(h, velk_get16(row + VELK_CD_TABLEID));
    if (t == nullptr) {
        errno = ENOENT;
        return -1;
    }
    uint32_t room = velk_get16(t->td + VELK_TD_COLS);
    if (t->col_count >= room) {
        return invalid();
    }
    if (t->col == nullptr) {
        t->col = static_cast<__VELKCOL*>(calloc(room, sizeof(__VELKCOL)));
        if (t->col == nullptr) {
            return -1;
        }
    }
    __VELKCOL c;
    c.name = strndup(reinterpret_cast<char const*>(row + VELK_CD_NAME), VELK_NAME_MAX);
    if (c.name == nullptr) {
        return -1;
    }
    c.size = velk_get16(row + VELK_CD_WIDTH);
    c.offset = velk_get16(row + VELK_CD_OFFSET);
    c.type = velk_get8(row + VELK_CD_TYPE);
    c.rule = velk_get8(row + VELK_CD_RULE);
    t->col[t->col_count++] = c;
    if (c.size == 0 || c.offset + c.size > t->rowsize) {
        return invalid();
    }
    if (c.rule != VELK_RULE_KEY) {
        t->flags |= VELK_TABLE_ROLLUP;
    }
    // A table some of whose columns are hidden never gets here: without its
    // key columns all its rows compare equal.
    if (t->col_count == room && velk_pull_key_cols(t) != 0) {
        return -1;
    }
    return 0;
}

int removeTree(char const* dir) {
    DIR* d = opendir(dir);
    if (d != nullptr) {
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                unlinkat(dirfd(d), e->d_name, 0);
            }
        }
        closedir(d);
    }
    return rmdir(dir);
}

// A handle that failed while being built: unmapped and freed; the caller
// keeps the file descriptor.
void discard(__VELK* h) {
    SavedErrno keep;
    while (h->allocs != nullptr) {
        struct velk_alloc* a = h->allocs;
        h->allocs = a->next;
        velk_munmap(h, a);
    }
    h->fd = -1;
    velk_release(h);
    free(h);
}

int subscriptionPath(char* out, char const* name) {
    if (name[0] != '/') {
        return velk_join(out, name, nullptr);
    }
    int n = snprintf(out, VELK_PATHSZ, "%s", name);
    if (n < 0 || n >= VELK_PATHSZ) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

bool later(struct timespec const& a, struct timespec const& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

struct timespec sinceEpoch() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Hal::Time::sinceEpoch()).count();
    struct timespec t;
    t.tv_sec = static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    return t;
}

// Filesystems stamp a change with a coarse clock (ticks of milliseconds, on
// some of whole seconds): a segment published in the tick in which the
// directory was scanned leaves its change time as the scan saw it. Past
// this much after a stamp, a change gets a newer one on any of them.
time_t const kStampSlackSec = 2;

// Whether the subscribed directory, whose change time is now `ctime`, may
// hold what the handle's last scan did not see. An unchanged stamp counts
// only while the scan was made within the slack of it, so a directory left
// alone costs a stat, and at most a few scans soon after its last change.
bool mayHaveChanged(__VELK const* h, struct timespec const& ctime) {
    if (later(ctime, h->dir_ctime)) {
        return true;
    }
    if (later(h->dir_ctime, ctime)) {
        return false;
    }
    struct timespec settled = h->dir_ctime;
    settled.tv_sec += kStampSlackSec;
    return later(settled, h->dir_read);
}

bool rowsHeld(__VELK const* h) {
    for (uint32_t i = 0; i < h->tables.c && h->tables.p[i] != nullptr; ++i) {
        if (static_cast<__VELKTABLE*>(h->tables.p[i])->handles != nullptr) {
            return true;
        }
    }
    for (uint32_t i = 0; i < h->children.c; ++i) {
        if (rowsHeld(static_cast<__VELK*>(h->children.p[i]))) {
            return true;
        }
    }
    return false;
}

// The body of velk_union. The handles are the union's from the start: a
// failure releases them with it.
int unionOf(__VELK** out, __VELK* const* handles, uint32_t count) {
    *out = nullptr;
    __VELK* u = nullptr;
    uint32_t owned = 0;
    velkidx seen = {0, 0, nullptr};
    if (velk_create(&u, nullptr) != 0) {
        goto fail;
    }
    for (; owned < count; ++owned) {
        if (velkidx_add(&u->children, handles[owned]) < 0) {
            goto fail;
        }
    }
    u->kind = VELK_KIND_UNION;
    // Each table name once: the first child holding it gives its columns and
    // row size.
    for (uint32_t c = 0; c < count; ++c) {
        __VELK* child = handles[c];
        for (uint32_t i = 0; i < child->tables.c && child->tables.p[i] != nullptr; ++i) {
            __VELKTABLE* t = static_cast<__VELKTABLE*>(child->tables.p[i]);
            bool known = false;
            for (uint32_t k = 0; k < seen.c && !known; ++k) {
                known =
                    strcmp(velk_table_name(static_cast<__VELKTABLE*>(seen.p[k])), velk_table_name(t)) == 0;
            }
            if (!known && velkidx_add(&seen, t) < 0) {
                goto fail;
            }
        }
    }
    for (uint32_t k = 0; k < seen.c; ++k) {
        __VELKTABLE* t = static_cast<__VELKTABLE*>(seen.p[k]);
        if (t->tableid < VELK_TID_FIRST_USER) {
            continue;
        }
        __VELKTABLE* mine = nullptr;
        if (velk_table_register(u, &mine, velk_table_name(t), t->col, t->col_count, t->rowsize) != 0) {
            goto fail;
        }
        velk_table_set_sorted(mine, count == 1 && velk_get8(t->td + VELK_TD_SORTED) != 0 ? 1 : 0);
    }
    velkidx_free(&seen);
    *out = u;
    return 0;

fail : {
    SavedErrno keep;
    velkidx_free(&seen);
    for (uint32_t i = owned; i < count; ++i) {
        velk_destroy(handles[i]);
    }
    velk_destroy(u);
    return -1;
}
}

}  // namespace

extern "C" {

int velk_table_slabs(__VELK* h, const unsigned char* td, velkidx* result) {
    char const* op = "velk_table_slabs";
    std::vector<bool> listed;
    std::vector<uint64_t> visited;  // ".inode" rows met: a bit per slot, per slab
    int skipped = 0;
    auto add = [&](uint32_t id) -> int {
        unsigned char* slab = velk_slab(h, id);
        if (slab == nullptr) {
            return velk_damage(h, op, __LINE__);
        }
        uint32_t n = velk_slab_number(id);
        if (n >= listed.size()) {
            listed.resize(n + 1);
        }
        if (listed[n]) {
            return 0;
        }
        listed[n] = true;
        if (!slabFits(h, slab, td)) {
            velk_damage(h, op, __LINE__);
            ++skipped;
            return 0;
        }
        return velkidx_add(result, slab) < 0 ? -1 : 0;
    };
    uint32_t word = velk_get32(td + VELK_TD_ROOT);
    if (word == 0) {
        return 0;
    }
    if (velk_is_slab_id(word)) {
        return add(word) != 0 ? -1 : skipped;
    }
    while (word != 0) {
        unsigned char const* row = velk_inode_row(h, word);
        if (row == nullptr) {
            return velk_damage(h, op, __LINE__);
        }
        uint32_t n = velk_slab_number(word);
        uint64_t bit = uint64_t(1) << (word & 0x3F);
        if (n >= visited.size()) {
            visited.resize(n + 1);
        }
        // An ".inode" row fits in its slab only at a slot below 64.
        if ((visited[n] & bit) != 0) {
            return velk_damage(h, op, __LINE__);
        }
        visited[n] |= bit;
        for (uint32_t e = 0; e < VELK_IN_ENTRIES; ++e) {
            uint32_t id = velk_get32(row + 4 * e);
            if (id != 0 && add(id) != 0) {
                return -1;
            }
        }
        word = velk_get32(row + VELK_IN_NEXT);
    }
    return skipped;
}

int velk_is_core(const unsigned char* image, size_t size) {
    if (size < 20 || memcmp(image, "\x7f" "ELF", 4) != 0) {
        return 0;
    }
    size_t header = image[4] == 1 ? 52 : image[4] == 2 ? 64 : 0;
    return header != 0 && size >= header && velk_get16(image + 16) == 4;
}

__VELK* velk_subscribe_core(const unsigned char* image, size_t size) {
    std::string pattern = Hal::rootedPath("/tmp/velkctl.XXXXXX");
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (mkdtemp(dir.data()) == nullptr) {
        warn("%s: mkdtemp", "velk_subscribe_core");
        return nullptr;
    }
    __VELK* h = nullptr;
    if (velk_extract_core_segments(image, size, dir.data()) == 0) {
        velk_subscribe(&h, dir.data());
    }
    // The files stay mapped in the subscription; their names can go.
    SavedErrno keep;
    removeTree(dir.data());
    return h;
}

__VELK* velk_subscribe_file(int fd, uint64_t size, const char* dir, const char* name) {
    // Either kind of file is mapped whole. A 32-bit system cannot map one of
    // 4 GiB or more, and its size narrowed to size_t would have a core read
    // as the few bytes past the last 4 GiB.
    if (static_cast<size_t>(size) != size) {
        errno = EOVERFLOW;
        return nullptr;
    }
    unsigned char head[64];
    ssize_t got = pread(fd, head, sizeof head, 0);
    if (got > 0 && velk_is_core(head, static_cast<size_t>(got))) {
        void* image = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (image != MAP_FAILED) {
            __VELK* h = velk_subscribe_core(static_cast<unsigned char const*>(image), size);
            munmap(image, size);
            if (h != nullptr) {
                close(fd);
                return h;
            }
        }
    }

    __VELK* h = static_cast<__VELK*>(calloc(1, sizeof(__VELK)));
    if (h == nullptr) {
        return nullptr;
    }
    snprintf(h->name, sizeof h->name, "%s", name);
    snprintf(h->dir, sizeof h->dir, "%s", dir);
    h->slabsz = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    h->fd = fd;
    h->growth = 1;
    h->kind = VELK_KIND_FILE;
    if (size % h->slabsz != 0) {
        warnx("%s: segment is not an even number of slabs", "velk_subscribe_file");
        discard(h);
        errno = EINVAL;
        return nullptr;
    }
    uint64_t n = size / h->slabsz;
    if (n == 0 || n > UINT32_MAX / 2) {
        discard(h);
        errno = EINVAL;
        return nullptr;
    }
    if (velk_mmap(h, static_cast<uint32_t>(n), PROT_READ, 0, "velk_subscribe_file") != 0 ||
        velkidx_resize(&h->slabs, static_cast<uint32_t>(n)) != 0) {
        discard(h);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i) {
        velkidx_add(&h->slabs, h->allocs->base + static_cast<size_t>(i) * h->slabsz);
    }
    h->next_page = h->allocs->limit;
    if (loadTables(h) != 0 || velk_subscribe_cols(h) != 0) {
        discard(h);
        return nullptr;
    }
    return h;
}

int velk_subscribe_cols(__VELK* h) {
    velkidx slabs = {0, 0, nullptr};
    if (wholeTableSlabs(h, tableAt(h, VELK_TID_COLUMN)->td, &slabs) != 0) {
        return -1;
    }
    int rc = eachRow(slabs, [h](unsigned char* row) { return addColumn(h, row); });
    velkidx_free(&slabs);
    if (rc != 0) {
        return -1;
    }
    // Columns a writer could not have registered: names, overlaps.
    for (uint32_t i = 0; i < h->tables.c; ++i) {
        __VELKTABLE* t = tableAt(h, i);
        if (!velk_valid_columns(t->col, t->col_count, t->rowsize)) {
            return invalid();
        }
    }
    return 0;
}

int velk_subscribe(__VELK** out, const char* name) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (out == nullptr || name == nullptr) {
        return invalid();
    }
    char path[VELK_PATHSZ];
    if (subscriptionPath(path, name) != 0) {
        return -1;
    }
    DIR* d = opendir(path);
    if (d == nullptr) {
        return -1;
    }
    struct stat dst;
    if (fstat(dirfd(d), &dst) != 0) {
        SavedErrno keep;
        closedir(d);
        return -1;
    }
    // Before the entries: a change the walk misses comes after this.
    struct timespec scanned = sinceEpoch();
    velkidx list = {0, 0, nullptr};
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::string entry = std::string(path) + "/" + e->d_name;
        // Not blocking on a FIFO someone left in the directory.
        int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            warn("velk_subscribe: stat: %s", entry.c_str());
            close(fd);
            continue;
        }
        if (!S_ISREG(st.st_mode) || st.st_size == 0) {
            close(fd);
            continue;
        }
        __VELK* f = velk_subscribe_file(fd, static_cast<uint64_t>(st.st_size), name, e->d_name);
        if (f == nullptr) {
            warn("velk_subscribe: %s", entry.c_str());
            close(fd);
            continue;
        }
        if (velkidx_add(&list, f) < 0) {
            warn("velkidx_add");
            velk_dealloc(f);
        }
    }
    closedir(d);
    __VELK* u = nullptr;
    int rc = unionOf(&u, reinterpret_cast<__VELK* const*>(list.p), list.c);
    velkidx_free(&list);
    if (rc != 0) {
        return -1;
    }
    u->kind = VELK_KIND_SUBSCRIBED;
    u->dir_ctime = dst.st_ctim;
    u->dir_read = scanned;
    snprintf(u->dir, sizeof u->dir, "%s", name);
    // `dir` keeps 31 characters; a refresh re-reads the whole name.
    u->sub_path = strdup(name);
    if (u->sub_path == nullptr) {
        SavedErrno keep;
        velk_dealloc(u);
        return -1;
    }
    *out = u;
    return 0;
}

int velk_union(__VELK** out, __VELK** handles, int count) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (out == nullptr || count < 0 || (handles == nullptr && count != 0)) {
        return invalid();
    }
    for (int i = 0; i < count; ++i) {
        if (handles[i] == nullptr) {
            return invalid();
        }
    }
    return unionOf(out, handles, static_cast<uint32_t>(count));
}

int velk_read(__VELK** out, const char* path) {
    if (out == nullptr || path == nullptr) {
        return invalid();
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        warn("velk_read: open: %s", path);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        SavedErrno keep;
        warn("velk_read: stat: %s", path);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        warnx("velk_read: %s: not a regular file", path);
        close(fd);
        return invalid();
    }
    __VELK* f = velk_subscribe_file(fd, static_cast<uint64_t>(st.st_size), "", path);
    if (f == nullptr) {
        SavedErrno keep;
        warn("velk_read: %s", path);
        close(fd);
        return -1;
    }
    __VELK* r = f;
    // A core dump comes back as the subscription of its segments.
    if (f->kind == VELK_KIND_FILE && unionOf(&r, &f, 1) != 0) {
        warn("velk_union");
        return -1;
    }
    r->kind = VELK_KIND_READ;
    *out = r;
    return 0;
}

void velk_refresh(__VELK* h, int force) {
    if (h == nullptr || h->kind != VELK_KIND_SUBSCRIBED || rowsHeld(h)) {
        return;
    }
    char const* name = h->sub_path != nullptr ? h->sub_path : h->dir;
    if (force == 0) {
        char path[VELK_PATHSZ];
        struct stat st;
        if (subscriptionPath(path, name) != 0 || stat(path, &st) != 0 || !mayHaveChanged(h, st.st_ctim)) {
            return;
        }
    }
    __VELK* fresh = nullptr;
    if (velk_subscribe(&fresh, name) != 0) {
        return;
    }
    // New contents under the caller's handle address.
    velk_release(h);
    *h = *fresh;
    for (uint32_t i = 0; i < h->tables.c && h->tables.p[i] != nullptr; ++i) {
        static_cast<__VELKTABLE*>(h->tables.p[i])->stat = h;
    }
    free(fresh);
}

}  // extern "C"
