// What the statistics tests need beside the library: a reader of segment
// files of the tests' own (bytes at the offsets other processes rely on,
// independent of the library's layout code), and a fixture that points the
// library at a temporary directory.
#ifndef HAL_TESTS_VELK_VELKFILES_H
#define HAL_TESTS_VELK_VELKFILES_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "stats/velk.h"

namespace VelkTest {

constexpr uint32_t kSlab = 4096;  // the target's page size; the tests run on it
constexpr uint32_t kStep = 2 * 1024 * 1024;

// One segment file as another process reads it.
class SegBytes {
public:
    explicit SegBytes(std::string const& path) {
        std::ifstream in(path, std::ios::binary);
        m_b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t size() const { return m_b.size(); }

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

inline off_t fileSize(std::string const& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

inline bool exists(std::string const& path) {
    return access(path.c_str(), F_OK) == 0;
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
