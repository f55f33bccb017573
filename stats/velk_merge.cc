// Merged segments and segments out of core dumps.
//
// A merge writes every table of a handle, its rows merged by key, into a
// new segment in key order, so that queries on it can bisect; the file
// reaches its place complete, by one rename. Extraction finds the slabs a
// writer had mapped in a core dump of it and writes each segment back as a
// file; a core file is another program's output and is held to its own
// bounds throughout.
#include <err.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "stats/velk_internal.h"

namespace {

struct SavedErrno {
    int e = errno;
    ~SavedErrno() { errno = e; }
};

// The merged rows of one table: made one after another in the output, so
// that they lie in key order along the table's slab list.
struct Copy {
    __VELK* out;
    __VELKTABLE* table;
    velkidx made;
    bool failed;
};

void copyNode(void* arg, __VELKROW* node) {
    Copy* c = static_cast<Copy*>(arg);
    __VELKROW* row = nullptr;
    if (!c->failed) {
        if (velk_row_create(c->out, c->table, &row) != 0 || velkidx_add(&c->made, row) < 0) {
            SavedErrno keep;
            if (row != nullptr) {
                velk_row_drop(row);
            }
            c->failed = true;
        } else {
            memcpy(row->data, node->data, c->table->rowsize);
        }
    }
    velk_row_drop(node);
}

// The source's labels, each under the output's own: "|  +- " and the
// source's name, creation time and seconds.
int copyLabels(__VELK* h, __VELK* out) {
    __VELKROW** labels = nullptr;
    int n = 0;
    if (velk_query(h, ".label", 0, nullptr, nullptr, &labels, &n) != 0) {
        return -1;
    }
    __VELKTABLE* mine = velk_table(out, ".label");
    int rc = mine != nullptr ? 0 : -1;
    for (int i = 0; i < n && rc == 0; ++i) {
        void* name = nullptr;
        void* ctime = nullptr;
        void* when = nullptr;
        uint32_t id;
        unsigned char* row;
        if (velk_row_field(labels[i], "name", &name) != 0 ||
            velk_row_field(labels[i], "ctime", &ctime) != 0 ||
            velk_row_field(labels[i], "time", &when) != 0) {
            rc = VELK_DAMAGED(h, "velk_merge");
        } else if ((rc = velk_row_take(out, mine, &id, &row)) == 0) {
            velk_put_text(row + VELK_LB_TREE, 8, VELK_LABEL_MERGED);
            velk_put_text(row + VELK_LB_NAME, VELK_NAME_FIELD, static_cast<char const*>(name));
            velk_put_text(row + VELK_LB_CTIME, 26, static_cast<char const*>(ctime));
            memcpy(row + VELK_LB_TIME, when, 4);
        }
    }
    SavedErrno keep;
    for (int i = 0; i < n; ++i) {
        velk_row_drop(labels[i]);
    }
    free(labels);
    return rc;
}

// One table of the handle into the output: nothing for a table without
// columns or rows.
int mergeTable(__VELK* h, __VELK* out, char const* name) {
    __VELKCOL* cols = nullptr;
    uint32_t ncols = 0;
    uint32_t rowsize = 0;
    velk_table_info(h, name, &cols, &ncols);
    velk_table_row_size(h, name, &rowsize);
    __VELKTABLE* source = velk_table(h, name);
    if (ncols == 0 || rowsize == 0 || source == nullptr) {
        return 0;
    }
    velkidx rows = {0, 0, nullptr};
    if (velk_collect_rows(h, name, 0, nullptr, nullptr, &rows) != 0) {
        velk_drop_rows(&rows);
        return -1;
    }
    if (rows.c == 0) {
        velkidx_free(&rows);
        return 0;
    }
    Copy copy = {out, nullptr, {0, 0, nullptr}, false};
    if (velk_table_register(out, &copy.table, name, cols, ncols, rowsize) != 0) {
        velk_drop_rows(&rows);
        return -1;
    }
    struct velk_tree* tree = nullptr;
    out->growth = 0;
    if (velk_rollup_rows(source, &rows, &tree) != 0) {
        out->growth = 1;
        return -1;
    }
    // The tree's rows are the roll-up's: the walk drops each of them.
    velkidx_free(&rows);
    velk_tree_walk(tree, copyNode, &copy);
    velk_tree_free(tree);
    out->growth = 1;
    if (copy.failed) {
        SavedErrno keep;
        velk_drop_rows(&copy.made);
        return -1;
    }
    velk_table_set_sorted(copy.table, 1);
    for (uint32_t i = 0; i < copy.made.c; ++i) {
        __VELKROW* row = static_cast<__VELKROW*>(copy.made.p[i]);
        velk_row_preserve(row);
        velk_row_drop(row);
    }
    velkidx_free(&copy.made);
    return 0;
}

int mergeTables(__VELK* h, __VELK* out, int withSlash) {
    __VELKROW** tables = nullptr;
    int n = 0;
    if (velk_query(h, ".table", 0, nullptr, nullptr, &tables, &n) != 0) {
        return -1;
    }
    int rc = 0;
    for (int i = 0; i < n && rc == 0; ++i) {
        void* field = nullptr;
        if (velk_row_field(tables[i], "name", &field) != 0) {
            rc = VELK_DAMAGED(h, "velk_merge");
            break;
        }
        char name[VELK_NAME_FIELD];
        velk_put_text(reinterpret_cast<unsigned char*>(name), sizeof name, static_cast<char const*>(field));
        if (name[0] == '.' || (withSlash != 1 && strchr(name, '/') != nullptr)) {
            continue;
        }
        rc = mergeTable(h, out, name);
    }
    SavedErrno keep;
    for (int i = 0; i < n; ++i) {
        velk_row_drop(tables[i]);
    }
    free(tables);
    return rc;
}

// Where the loadable entries of a core's program header table lie.
struct ElfLayout {
    uint64_t phoff;                  // as stated: a 64-bit class's may lie past 4 GiB
    size_t phentsize, phnum, entry;  // entry: bytes of an entry read
    bool wide;
};

bool elfLayout(unsigned char const* image, size_t size, ElfLayout* l) {
    if (!velk_is_core(image, size)) {
        errno = EINVAL;
        return false;
    }
    l->wide = image[4] == 2;
    if (l->wide) {
        l->phoff = velk_get64(image + 32);
        l->phentsize = velk_get16(image + 54);
        l->phnum = velk_get16(image + 56);
        l->entry = 40;
    } else {
        l->phoff = velk_get32(image + 28);
        l->phentsize = velk_get16(image + 42);
        l->phnum = velk_get16(image + 44);
        l->entry = 20;
    }
    return true;
}

struct Piece {
    size_t offset, length;
};

// One segment of the core: its mappings by the number of their first slab.
struct Record {
    uint32_t segid;
    Piece* pieces;
    size_t count;
};

int writeAll(int fd, unsigned char const* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

}  // namespace

extern "C" {

int velk_merge(__VELK* h, const char* path, int with_slash) {
    if (h == nullptr || path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    velk_mkdir("private");
    char const* slash = strrchr(path, '/');
    char const* name = slash != nullptr ? slash + 1 : path;
    char staged[VELK_PATHSZ];
    __VELK* out = nullptr;
    if (velk_create(&out, name) != 0) {
        return -1;
    }
    if (velk_join(staged, "private", name) != 0 || copyLabels(h, out) != 0 ||
        mergeTables(h, out, with_slash) != 0) {
        SavedErrno keep;
        velk_destroy(out);
        return -1;
    }
    velk_dealloc(out);
    // A merge that cannot reach its place leaves nothing behind.
    if (rename(staged, path) != 0) {
        SavedErrno keep;
        unlink(staged);
        return -1;
    }
    return 0;
}

int velk_extract_core_segments(const unsigned char* image, size_t size, const char* dir) {
    ElfLayout l;
    if (!elfLayout(image, size, &l)) {
        return -1;
    }
    size_t slab = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    Record* records = nullptr;
    size_t nrecords = 0;
    int rc = 0;
    for (size_t i = 0; i < l.phnum && rc == 0; ++i) {
        // Entries and data outside the image are not there to be read.
        if (l.phoff > size || i * l.phentsize > size - l.phoff ||
            size - l.phoff - i * l.phentsize < l.entry) {
            continue;
        }
        unsigned char const* e = image + static_cast<size_t>(l.phoff) + i * l.phentsize;
        uint64_t offset = l.wide ? velk_get64(e + 8) : velk_get32(e + 4);
        uint64_t length = l.wide ? velk_get64(e + 32) : velk_get32(e + 16);
        if (velk_get32(e) != 1 || length <= VELK_SLAB_HDR || offset > size || length > size - offset) {
            continue;
        }
        unsigned char const* data = image + offset;
        if (memcmp(data, VELK_MAGIC, 4) != 0) {
            continue;
        }
        uint32_t segid = velk_get32(data + VELK_SH_SEGID);
        uint64_t number = velk_slab_number(velk_get32(data + VELK_SH_ID));
        // A slab number beyond what the image could hold is no writer's.
        if (number >= size / slab) {
            continue;
        }
        size_t r = 0;
        while (r < nrecords && records[r].segid != segid) {
            ++r;
        }
        if (r == nrecords) {
            Record* more = static_cast<Record*>(realloc(records, (nrecords + 1) * sizeof(Record)));
            if (more == nullptr) {
                warn("%s: realloc", "velk_extract_core_segments");
                rc = -1;
                break;
            }
            records = more;
            records[nrecords++] = Record{segid, nullptr, 0};
        }
        Record& rec = records[r];
        if (number >= rec.count) {
            Piece* more = static_cast<Piece*>(realloc(rec.pieces, (number + 1) * sizeof(Piece)));
            if (more == nullptr) {
                warn("%s: realloc", "velk_extract_core_segments");
                rc = -1;
                break;
            }
            memset(more + rec.count, 0, (number + 1 - rec.count) * sizeof(Piece));
            rec.pieces = more;
            rec.count = number + 1;
        }
        rec.pieces[number] = Piece{static_cast<size_t>(offset), static_cast<size_t>(length)};
    }
    for (size_t r = 0; r < nrecords && rc == 0; ++r) {
        char path[VELK_PATHSZ];
        int n = snprintf(path, sizeof path, "%s/segment_%d", dir, static_cast<int>(r));
        // An older, longer file of the name would keep its tail behind the
        // segment.
        int fd = n > 0 && n < VELK_PATHSZ ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700) : -1;
        if (fd < 0) {
            warn("%s: open", "velk_extract_core_segments");
            rc = -1;
            break;
        }
        for (size_t p = 0; p < records[r].count && rc == 0; ++p) {
            Piece const& piece = records[r].pieces[p];
            if (piece.length != 0 && writeAll(fd, image + piece.offset, piece.length) != 0) {
                warn("%s: write", "velk_extract_core_segments");
                rc = -1;
            }
        }
        close(fd);
    }
    SavedErrno keep;
    for (size_t r = 0; r < nrecords; ++r) {
        free(records[r].pieces);
    }
    free(records);
    return rc;
}

int velk_extract(const char* core, const char* dir) {
    if (core == nullptr || dir == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int fd = open(core, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        warn("%s: open: %s", "velk_extract", core);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        SavedErrno keep;
        warn("%s: stat: %s", "velk_extract", core);
        close(fd);
        return -1;
    }
    size_t size = static_cast<size_t>(st.st_size);
    // A core of 4 GiB or more cannot be mapped whole on a 32-bit system; the
    // narrowed size would map its head and read it as the whole core.
    if (static_cast<uint64_t>(size) != static_cast<uint64_t>(st.st_size)) {
        errno = EOVERFLOW;
        SavedErrno keep;
        warn("%s: mmap", "velk_extract");
        close(fd);
        return -1;
    }
    void* image = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (image == MAP_FAILED) {
        SavedErrno keep;
        warn("%s: mmap", "velk_extract");
        close(fd);
        return -1;
    }
    int rc = velk_extract_core_segments(static_cast<unsigned char const*>(image), size, dir);
    if (rc != 0) {
        warnx("%s: velk_extract_core_segments", "velk_extract");
    }
    SavedErrno keep;
    munmap(image, size);
    close(fd);
    return rc;
}

}  // extern "C"
