// What the statistics tests need beside the library: a reader of segment
// files of the tests' own (bytes at the offsets other processes rely on,
// independent of the library's layout code), and a fixture that points the
// library at a temporary directory.
#ifndef HAL_TESTS_VELK_VELKFILES_H
#define HAL_TESTS_VELK_VELKFILES_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <map>

#include "TestFiles.h"
#include "stats/velk.h"

namespace VelkTest {

constexpr uint32_t kSlab = 4096;  // the target's page size; the tests run on it
constexpr uint32_t kStep = 2 * 1024 * 1024;

// One segment file as another process reads it.
class SegBytes {
public:
    explicit SegBytes(std::string const& path) {
        // One bulk read: segments are megabytes, and a byte-wise iterator
        // costs seconds of them in the sanitizer build.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in) {
            return;
        }
        std::streamoff const end = in.tellg();
        m_b.resize(end > 0 ? static_cast<size_t>(end) : 0);
        in.seekg(0);
        in.read(reinterpret_cast<char*>(m_b.data()), static_cast<std::streamsize>(m_b.size()));
        m_b.resize(static_cast<size_t>(in.gcount()));
    }
    size_t size() const { return m_b.size(); }
    std::vector<unsigned char> const& bytes() const { return m_b; }

    uint8_t u8(size_t at) const { return m_b.at(at); }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(u8(at) | u8(at + 1) << 8); }
    uint32_t u32(size_t at) const { return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16; }
    uint64_t u64(size_t at) const { return u32(at) | static_cast<uint64_t>(u32(at + 4)) << 32; }
    // Text of a field of `width` bytes, up to its first NUL.
    std::string text(size_t at, size_t width) const {
        std::string s(reinterpret_cast<char const*>(&m_b.at(at)), width);
        return s.substr(0, s.find('\0'));
    }
    bool zero(size_t at, size_t len) const {
        for (size_t i = 0; i < len; ++i) {
            if (u8(at + i) != 0) {
                return false;
            }
        }
        return true;
    }

    // Slab header fields of slab n.
    static size_t slab(uint32_t n) { return static_cast<size_t>(n) * kSlab; }
    std::string magic(uint32_t n) const { return std::string(reinterpret_cast<char const*>(&m_b.at(slab(n))), 4); }
    uint16_t tableid(uint32_t n) const { return u16(slab(n) + 4); }
    uint16_t units(uint32_t n) const { return u16(slab(n) + 6); }
    uint64_t inuse(uint32_t n) const { return u64(slab(n) + 8); }
    uint32_t id(uint32_t n) const { return u32(slab(n) + 16); }
    uint32_t parent(uint32_t n) const { return u32(slab(n) + 20); }
    uint32_t segid(uint32_t n) const { return u32(slab(n) + 24); }

    // Offset of the row with id `rowid`.
    size_t row(uint32_t rowid) const {
        uint32_t n = rowid >> 8;
        return slab(n) + 64 + static_cast<size_t>(rowid & 0xFF) * units(n) * 64;
    }
    // The ".table" row of table id `tid`, searched along ".table"'s slabs.
    size_t tableRow(uint16_t tid) const {
        // Slot 0 of slab 0 is the row of ".table" itself.
        for (uint32_t n : slabsOf(u32(slab(0) + 64 + 49))) {
            for (uint32_t s = 0; s < 63; ++s) {
                size_t at = slab(n) + 64 + s * 64;
                if ((inuse(n) >> s & 1) && u16(at + 62) == tid) {
                    return at;
                }
            }
        }
        ADD_FAILURE() << "no .table row for table " << tid;
        return 0;
    }
    uint32_t root(uint16_t tid) const { return u32(tableRow(tid) + 49); }
    uint32_t rows(uint16_t tid) const { return u32(tableRow(tid) + 53); }

    // Slab numbers listed from a table's root word, in list order; the
    // ".inode" rows met on the way in `inodes`.
    std::vector<uint32_t> slabsOf(uint32_t root, std::vector<uint32_t>* inodes = nullptr) const {
        std::vector<uint32_t> out;
        if ((root & 0xFF) == 0xFF) {
            out.push_back(root >> 8);
            return out;
        }
        for (uint32_t id = root; id != 0 && out.size() < 100000;) {
            if (inodes != nullptr) {
                inodes->push_back(id);
            }
            size_t at = row(id);
            for (int e = 0; e < 15; ++e) {
                if (u32(at + 4 * e) != 0) {
                    out.push_back(u32(at + 4 * e) >> 8);
                }
            }
            id = u32(at + 60);
        }
        return out;
    }
    // Slab numbers whose header names table `tid`.
    std::vector<uint32_t> slabsHolding(uint16_t tid) const {
        std::vector<uint32_t> out;
        for (uint32_t n = 0; slab(n + 1) <= size(); ++n) {
            if (magic(n) == "VLKS" && tableid(n) == tid) {
                out.push_back(n);
            }
        }
        return out;
    }

private:
    std::vector<unsigned char> m_b;
};

inline void writeBytes(std::string const& path, std::vector<unsigned char> const& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A file of `size` bytes holding each piece at its offset and a hole
// elsewhere: files of 4 GiB and more that take a few blocks of the disk.
inline bool writeSparse(std::string const& path, off_t size,
                        std::vector<std::pair<off_t, std::vector<unsigned char>>> const& pieces) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ftruncate(fd, size) == 0;
    for (auto const& p : pieces) {
        ok = ok &&
             pwrite(fd, p.second.data(), p.second.size(), p.first) == static_cast<ssize_t>(p.second.size());
    }
    return fd >= 0 && close(fd) == 0 && ok;
}

// Little-endian fields into a byte image.
inline void put16(std::vector<unsigned char>& b, size_t at, uint16_t v) {
    b.at(at) = static_cast<unsigned char>(v);
    b.at(at + 1) = static_cast<unsigned char>(v >> 8);
}
inline void put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
inline void put64(std::vector<unsigned char>& b, size_t at, uint64_t v) {
    put32(b, at, static_cast<uint32_t>(v));
    put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// A core dump as gcore or the kernel writes one, reduced to what its
// readers use: an ELF header of class 1 (32-bit) or 2 (64-bit), a note
// entry, then one loadable entry per mapping with the mapping's bytes.
class CoreImage {
public:
    explicit CoreImage(int elfClass) : m_wide(elfClass == 2) {}
    void map(std::vector<unsigned char> bytes) { m_maps.push_back(std::move(bytes)); }

    size_t headerSize() const { return m_wide ? 64 : 52; }
    size_t entrySize() const { return m_wide ? 56 : 32; }
    // Offset of program header entry i (0 is the note, 1 the first mapping)
    // and of its file offset and file size fields.
    size_t entry(size_t i) const { return headerSize() + i * entrySize(); }
    size_t offsetField(size_t i) const { return entry(i) + (m_wide ? 8 : 4); }
    size_t sizeField(size_t i) const { return entry(i) + (m_wide ? 32 : 16); }

    std::vector<unsigned char> bytes() const {
        size_t entries = m_maps.size() + 1;
        size_t data = headerSize() + entries * entrySize();
        size_t total = data;
        for (auto const& m : m_maps) {
            total += m.size();
        }
        std::vector<unsigned char> b(total, 0);
        unsigned char const ident[] = {0x7F, 'E', 'L', 'F', static_cast<unsigned char>(m_wide ? 2 : 1), 1, 1};
        std::memcpy(b.data(), ident, sizeof ident);
        put16(b, 16, 4);                          // core
        put16(b, 18, m_wide ? 62 : 3);            // x86-64, i386
        put32(b, 20, 1);
        if (m_wide) {
            put64(b, 32, headerSize());
            put16(b, 52, static_cast<uint16_t>(headerSize()));
            put16(b, 54, static_cast<uint16_t>(entrySize()));
            put16(b, 56, static_cast<uint16_t>(entries));
        } else {
            put32(b, 28, static_cast<uint32_t>(headerSize()));
            put16(b, 40, static_cast<uint16_t>(headerSize()));
            put16(b, 42, static_cast<uint16_t>(entrySize()));
            put16(b, 44, static_cast<uint16_t>(entries));
        }
        size_t at = data;
        for (size_t i = 0; i < entries; ++i) {
            size_t len = i == 0 ? 0 : m_maps[i - 1].size();
            put32(b, entry(i), i == 0 ? 4 : 1);  // note, loadable
            if (m_wide) {
                put64(b, offsetField(i), at);
                put64(b, entry(i) + 16, 0x7f0000000000ull + i * 0x1000000ull);
                put64(b, sizeField(i), len);
                put64(b, entry(i) + 40, len);
            } else {
                put32(b, offsetField(i), static_cast<uint32_t>(at));
                put32(b, entry(i) + 8, static_cast<uint32_t>(0x40000000u + i * 0x1000000u));
                put32(b, sizeField(i), static_cast<uint32_t>(len));
                put32(b, entry(i) + 20, static_cast<uint32_t>(len));
            }
            if (i > 0) {
                std::memcpy(b.data() + at, m_maps[i - 1].data(), len);
                at += len;
            }
        }
        return b;
    }

private:
    bool m_wide;
    std::vector<std::vector<unsigned char>> m_maps;
};

// A writer in a process of its own, as readers meet writers. The child runs
// the steps one at a time, the first at once and each further one when the
// test calls next(); a step gives true for success. After its last step
// the child waits, its mappings alive, until the test lets it end.
class WriterProcess {
public:
    explicit WriterProcess(std::vector<std::function<bool()>> steps) : m_steps(std::move(steps)) {
        int go[2], done[2];
        if (pipe(go) != 0 || pipe(done) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            close(go[1]);
            close(done[0]);
            // Another writer's pipe ends held here would keep it from ever
            // seeing the end of its own.
            for (int fd : parentEnds()) {
                close(fd);
            }
            char c;
            for (size_t i = 0; i < m_steps.size(); ++i) {
                if (i > 0 && read(go[0], &c, 1) != 1) {
                    _exit(3);
                }
                c = m_steps[i]() ? 'y' : 'n';
                if (write(done[1], &c, 1) != 1 || c == 'n') {
                    _exit(1);
                }
            }
            while (read(go[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(go[0]);
        close(done[1]);
        m_go = go[1];
        m_done = done[0];
        parentEnds().insert(m_go);
        parentEnds().insert(m_done);
        m_ok = m_pid > 0 && answer();
    }
    ~WriterProcess() { finish(); }
    WriterProcess(WriterProcess const&) = delete;
    WriterProcess& operator=(WriterProcess const&) = delete;

    bool ok() const { return m_ok; }
    pid_t pid() const { return m_pid; }
    // Runs the next step; true when it (and every earlier one) succeeded.
    bool next() {
        if (!m_ok || m_ran >= m_steps.size()) {
            return false;
        }
        char c = 'g';
        m_ok = write(m_go, &c, 1) == 1 && answer();
        ++m_ran;
        return m_ok;
    }
    // Lets the child end; its wait status.
    int finish() {
        for (int* fd : {&m_go, &m_done}) {
            if (*fd >= 0) {
                parentEnds().erase(*fd);
                close(*fd);
                *fd = -1;
            }
        }
        if (m_pid > 0) {
            waitpid(m_pid, &m_status, 0);
            m_pid = -1;
        }
        return m_status;
    }

private:
    static std::set<int>& parentEnds() {
        static std::set<int> ends;
        return ends;
    }
    bool answer() {
        char c;
        return read(m_done, &c, 1) == 1 && c == 'y';
    }

    std::vector<std::function<bool()>> m_steps;
    size_t m_ran = 1;
    pid_t m_pid = -1;
    int m_go = -1;
    int m_done = -1;
    int m_status = -1;
    bool m_ok = false;
};

inline off_t fileSize(std::string const& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

inline bool exists(std::string const& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A table of a text key and a sum column, as the tests' writers publish it:
// "name" (16 bytes) and "bytes" (4 bytes at 16) in rows of `rowsize`.
__VELKCOL const kKeyedCols[] = {
    {"name", 16, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"bytes", 4, 16, VELK_TYPE_UINT, VELK_RULE_SUM},
};
using Keyed = std::map<std::string, uint64_t>;

// Rows of such a table; they stay in the segment without handles.
inline bool addKeyed(__VELK* h, __VELKTABLE* t, Keyed const& rows) {
    for (auto const& r : rows) {
        __VELKROW* row = nullptr;
        void* name = nullptr;
        void* bytes = nullptr;
        if (velk_row_create(h, t, &row) != 0 || velk_row_field(row, "name", &name) != 0 ||
            velk_row_field(row, "bytes", &bytes) != 0) {
            return false;
        }
        std::strncpy(static_cast<char*>(name), r.first.c_str(), 16);
        uint32_t v = static_cast<uint32_t>(r.second);
        std::memcpy(bytes, &v, 4);
        velk_row_preserve(row);
        velk_row_drop(row);
    }
    return true;
}

// A writer's segment `segment` with table `table` of those rows, published
// into `dir`; the handle stays open when `keep` is given, else it is
// released and the file stays.
inline bool publishKeyed(char const* segment, char const* dir, char const* table, uint32_t rowsize,
                         Keyed const& rows, __VELK** keep = nullptr) {
    __VELK* h = nullptr;
    __VELKTABLE* t = nullptr;
    bool ok = velk_create(&h, segment) == 0 &&
              velk_table_register(h, &t, table, kKeyedCols, 2, rowsize) == 0 && addKeyed(h, t, rows) &&
              velk_publish(h, dir) == 0;
    if (ok && keep != nullptr) {
        *keep = h;
    } else if (ok) {
        velk_dealloc(h);
    } else {
        velk_destroy(h);
    }
    return ok;
}

// The rows of a keyed table through a query with no match columns, key to
// value; the query's result in `rc` when asked for.
inline Keyed keyedRows(__VELK* h, char const* table, int* rc = nullptr) {
    __VELKROW** rows = nullptr;
    int n = 0;
    int r = velk_query(h, table, 0, nullptr, nullptr, &rows, &n);
    if (rc != nullptr) {
        *rc = r;
    }
    Keyed out;
    for (int i = 0; i < n; ++i) {
        void* name = nullptr;
        velk_row_field(rows[i], "name", &name);
        out[std::string(static_cast<char const*>(name), strnlen(static_cast<char const*>(name), 16))] =
            velk_row_field_unsigned(rows[i], "bytes");
        velk_row_drop(rows[i]);
    }
    free(rows);
    return out;
}

// The library's base directory in a temporary directory for each test.
class VelkDir : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = velk_path;
        velk_path = m_dir.path().c_str();
    }
    void TearDown() override { velk_path = m_saved; }

    std::string base() const { return m_dir.path(); }
    std::string privateFile(std::string const& name) const { return base() + "/private/" + name; }

    HalTest::TempDir m_dir;
    char const* m_saved = nullptr;
};

}  // namespace VelkTest

#endif
