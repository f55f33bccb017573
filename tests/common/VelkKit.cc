/*
 * Reads a velk table for tests in a forked child and hands the rows back over a pipe. inOwnProcess
 * runs a function in a child and collects the text it writes. readInChild subscribes and queries
 * the table, then encodes a status word, each row's named column values and its raw bytes as u32
 * lengths and bytes. readVelkTable decodes that answer with Answer into a VelkTable. The fixture
 * methods reset the velk state and the fakes around each test and find files below the fixture
 * root.
 */
#include "VelkKit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "stats/velk_internal.h"

namespace HalTest {

namespace {

// The reader's answer on the pipe: fields of u32 lengths and bytes.
void putWord(std::string& out, uint32_t v) {
    // Words go in host byte order. Parent and child are the same binary, so Answer reads them back
    // the same way.
    out.append(reinterpret_cast<char const*>(&v), sizeof v);
}
void putText(std::string& out, std::string const& s) {
    putWord(out, static_cast<uint32_t>(s.size()));
    out += s;
}

class Answer {
public:
    // Holds a reference, so the string must outlive the Answer; readVelkTable keeps `got` alive
    // for that.
    explicit Answer(std::string const& s) : m_s(s) {}
    bool word(uint32_t& v) {
        // Compares the bytes left rather than adding to m_at, so the check cannot overflow; m_at
        // never passes the size.
        if (m_s.size() - m_at < sizeof v) {
            return false;
        }
        std::memcpy(&v, m_s.data() + m_at, sizeof v);
        m_at += sizeof v;
        return true;
    }
    bool text(std::string& out) {
        uint32_t n;
        if (!word(n) || m_s.size() - m_at < n) {
            return false;
        }
        out = m_s.substr(m_at, n);
        m_at += n;
        return true;
    }

private:
    std::string const& m_s;
    std::size_t m_at = 0;
};

std::string valueText(unsigned char const* field, __VELKCOL const& c) {
    switch (c.type) {
        // Text runs up to the first NUL within the column's size, or the whole column when it has
        // none.
        case VELK_TYPE_TEXT:
            return std::string(reinterpret_cast<char const*>(field),
                               strnlen(reinterpret_cast<char const*>(field), c.size));
        case VELK_TYPE_INT:
        case VELK_TYPE_UINT: {
            uint64_t v = 0;
            // A field wider than 64 bits cannot be held in v and shows as "?".
            if (c.size > sizeof v) {
                return "?";
            }
            std::memcpy(&v, field, c.size);
            // When the field's top bit is set, the bits above it are filled with ones: a 2-byte
            // INT field read as 0xFFFE prints -2.
            if (c.type == VELK_TYPE_INT && c.size < sizeof v && (v >> (8 * c.size - 1) & 1) != 0) {
                v |= ~uint64_t(0) << (8 * c.size);
            }
            return c.type == VELK_TYPE_INT ? std::to_string(static_cast<int64_t>(v)) : std::to_string(v);
        }
        default: {
            // Other types are printed by velk_print into a buffer sized by velk_strlen; the copy
            // through c_str stops at the first NUL.
            std::string buf(velk_strlen(c.type, c.size), '\0');
            if (velk_print(field, &buf[0], c.type, c.size) != 0) {
                return "?";
            }
            return std::string(buf.c_str());
        }
    }
}

// The child's side: status word (0 read, 1 no subscription, 2 no table),
// then the rows.
std::string readInChild(std::string const& table) {
    std::string out;
    __VELK* h = nullptr;
    // The status words are 1 when subscribing fails, 2 when the table has no row size, and 0
    // otherwise.
    if (velk_subscribe(&h, "blade") != 0) {
        putWord(out, 1);
        return out;
    }
    uint32_t rowsize = 0;
    if (velk_table_row_size(h, table.c_str(), &rowsize) != 0) {
        putWord(out, 2);
        velk_dealloc(h);
        return out;
    }
    __VELKROW** rows = nullptr;
    int n = 0;
    // A failed query counts as zero rows but still reports status 0.
    if (velk_query(h, table.c_str(), 0, nullptr, nullptr, &rows, &n) != 0) {
        n = 0;
    }
    putWord(out, 0);
    putWord(out, static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) {
        __VELKCOL* cols = nullptr;
        uint32_t ncols = 0;
        void* data = nullptr;
        velk_row_info(rows[i], &cols, &ncols);
        velk_row_field(rows[i], nullptr, &data);
        unsigned char const* bytes = static_cast<unsigned char const*>(data);
        putWord(out, ncols);
        for (uint32_t c = 0; c < ncols; ++c) {
            putText(out, cols[c].name);
            putText(out, valueText(bytes + cols[c].offset, cols[c]));
        }
        // The raw bytes use the row size of the row's own table.
        putText(out, std::string(reinterpret_cast<char const*>(bytes), velk_row_table(rows[i])->rowsize));
        velk_row_drop(rows[i]);
    }
    free(rows);
    velk_dealloc(h);
    return out;
}

}  // namespace

uint32_t VelkRow::word(std::size_t offset) const {
    uint32_t v = 0;
    if (offset + sizeof v <= bytes.size()) {
        std::memcpy(&v, bytes.data() + offset, sizeof v);
    } else {
        ADD_FAILURE() << "no word at " << offset << " of a row of " << bytes.size() << " bytes";
    }
    return v;
}

std::map<std::string, VelkRow> VelkTable::byName() const {
    std::map<std::string, VelkRow> out;
    // Rows without a "name" value are left out; rows that share a name keep only the last.
    for (VelkRow const& r : rows) {
        auto name = r.values.find("name");
        if (name != r.values.end()) {
            out[name->second] = r;
        }
    }
    return out;
}

std::string inOwnProcess(std::function<std::string()> const& fn) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return std::string();
    }
    // Flushes stdio so that buffered output is not written a second time by the child.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The child leaves through _exit, which skips exit handlers and static destructors. A
        // failed write gives status 1.
        std::string answer = fn();
        std::size_t at = 0;
        while (at < answer.size()) {
            ssize_t w = write(fds[1], answer.data() + at, answer.size() - at);
            if (w <= 0) {
                _exit(1);
            }
            at += static_cast<std::size_t>(w);
        }
        _exit(0);
    }
    // The parent closes its write end so that read sees end of file once the child exits.
    close(fds[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(fds[0]);
        return std::string();
    }
    std::string got;
    char buf[4096];
    for (;;) {
        ssize_t r = read(fds[0], buf, sizeof buf);
        // A read cut short by a signal is retried; end of file or any other error ends the loop.
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        got.append(buf, static_cast<std::size_t>(r));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Any exit other than a normal status 0 fails the test and discards the text read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "a child process failed: status " << status;
        return std::string();
    }
    return got;
}

VelkTable readVelkTable(std::string const& table) {
    VelkTable result;
    std::string got = inOwnProcess([&] { return readInChild(table); });
    Answer a(got);
    // state starts at 1 but is used only once a word has been read.
    uint32_t state = 1;
    uint32_t nrows = 0;
    if (!a.word(state)) {
        ADD_FAILURE() << "the reader of " << table << " gave no answer";
        return result;
    }
    // subscribed is false only for status 1, and found is true only for status 0.
    result.subscribed = state != 1;
    result.found = state == 0;
    if (!result.found) {
        return result;
    }
    bool ok = a.word(nrows);
    // Each loop stops at the first short read. The row in progress at that point is still added.
    for (uint32_t i = 0; ok && i < nrows; ++i) {
        VelkRow row;
        uint32_t ncols = 0;
        ok = a.word(ncols);
        for (uint32_t c = 0; ok && c < ncols; ++c) {
            std::string name, value;
            ok = a.text(name) && a.text(value);
            row.values[name] = value;
        }
        std::string bytes;
        ok = ok && a.text(bytes);
        row.bytes.assign(bytes.begin(), bytes.end());
        result.rows.push_back(row);
    }
    if (!ok) {
        ADD_FAILURE() << "the reader of " << table << " gave a short answer";
    }
    return result;
}

int mappingCount() {
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    // Only mappings of files: the allocators (the sanitizers' above all) map
    // anonymous memory of their own at any time.
    for (std::string line; std::getline(maps, line);) {
        // A mapped file's path begins with '/' after a blank.
        if (line.find(" /") != std::string::npos) {
            ++n;
        }
    }
    return n;
}

void VelkFixture::SetUp() {
    initFakes();
    // The fakes are set up before the velk state is reset.
    Velk::resetForTest();
}

void VelkFixture::TearDown() {
    Velk::resetForTest();
    resetAll();
    // Both velk test switches are set back to -1 after each test.
    velk_test_fail_row_create(-1);
    velk_test_fail_alloc(-1);
}

void VelkFixture::startOver() {
    Velk::resetForTest();
    initFakes();
    // Removing /var/velk below the root makes the next run start with no velk files, as after
    // SetUp.
    std::filesystem::remove_all(root.file("/var/velk"));
    log.clear();
}

std::string VelkFixture::bladeFile(std::string const& name) const {
    return root.file("/var/velk/blade/" + name);
}

std::string VelkFixture::privateFile(std::string const& name) const {
    return root.file("/var/velk/private/" + name);
}

bool VelkFixture::exists(std::string const& path) {
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace HalTest
