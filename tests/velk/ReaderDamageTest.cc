// Readers over damaged files: a file whose meta tables or columns disagree
// with the format is refused, a damaged slab list fails the query, and a
// slab whose header does not fit its table is left out; none is followed
// past a mapping or round a loop.
#include <errno.h>

#include <functional>
#include <string>
#include <vector>

#include "VelkFiles.h"
#include "stats/velk.h"
#include "stats/velk_internal.h"

namespace {

using VelkTest::SegBytes;

__VELKCOL const kDamageCols[] = {
    {"id", 4, 0, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"v", 4, 4, VELK_TYPE_UINT, VELK_RULE_SUM},
};

// 70 rows of one-unit rows: a full slab and one of 7 rows, listed through
// an ".inode" row.
class ReaderDamage : public VelkTest::VelkDir {
protected:
    void SetUp() override {
        VelkDir::SetUp();
        __VELK* w = nullptr;
        __VELKTABLE* t = nullptr;
        ASSERT_EQ(0, velk_create(&w, "dmg"));
        ASSERT_EQ(0, velk_table_register(w, &t, "t", kDamageCols, 2, 8));
        __VELKROW* rows[70];
        ASSERT_EQ(0, velk_row_create_n(w, t, rows, 70));
        for (uint32_t i = 0; i < 70; ++i) {
            uint32_t v[2] = {i, 1};
            memcpy(rows[i]->data, v, sizeof v);
            velk_row_preserve(rows[i]);
            velk_row_drop(rows[i]);
        }
        velk_dealloc(w);
        m_good = SegBytes(privateFile("dmg")).bytes();
    }

    std::vector<unsigned char> m_good;
};

struct Damage {
    char const* what;
    std::function<void(SegBytes const&, std::vector<unsigned char>&)> mutate;
    enum { Refused, QueryFails, SlabLeftOut, Unharmed } outcome;
};

// The ".column" row of column `name` of table 4.
size_t columnRow(SegBytes const& f, char const* name) {
    for (uint32_t n : f.slabsOf(f.root(1))) {
        for (uint32_t s = 0; s < 63; ++s) {
            size_t at = SegBytes::slab(n) + 64 + s * 64;
            if ((f.inuse(n) >> s & 1) && f.u16(at + 49) == 4 && f.text(at, 49) == name) {
                return at;
            }
        }
    }
    ADD_FAILURE() << "no .column row " << name;
    return 0;
}

TEST_F(ReaderDamage, DamagedFilesAreRefusedOrTheirDamagedSlabsLeftOut) {
    using VelkTest::put16;
    using VelkTest::put32;
    using VelkTest::put64;
    SegBytes good(privateFile("dmg"));
    uint32_t inode = good.root(4);
    ASSERT_NE(0xFFu, inode & 0xFF);
    std::vector<uint32_t> slabs = good.slabsOf(inode);
    ASSERT_EQ(2u, slabs.size());
    size_t second = SegBytes::slab(slabs[1]);
    size_t inodeRow = good.row(inode);

    Damage const cases[] = {
        {"slab 0 is no slab", [](SegBytes const&, auto& b) { b[0] = 'X'; }, Damage::Refused},
        {"a column reaching past the row",
         [](SegBytes const& f, auto& b) { put16(b, columnRow(f, "v") + 51, 6); }, Damage::Refused},
        {"a column of no bytes", [](SegBytes const& f, auto& b) { put16(b, columnRow(f, "v") + 53, 0); },
         Damage::Refused},
        {"a column of a table that is not there",
         [](SegBytes const& f, auto& b) { put16(b, columnRow(f, "v") + 49, 99); }, Damage::Refused},
        {"more columns than the table counts",
         [](SegBytes const& f, auto& b) { put16(b, f.tableRow(4) + 59, 1); }, Damage::Refused},
        {"a column name no writer could register",
         [](SegBytes const& f, auto& b) { b[columnRow(f, "v")] = 'V'; }, Damage::Refused},
        {"columns sharing bytes", [](SegBytes const& f, auto& b) { put16(b, columnRow(f, "v") + 51, 2); },
         Damage::Refused},
        {"a table id that is not its place",
         [](SegBytes const& f, auto& b) { put16(b, f.tableRow(4) + 62, 7); }, Damage::Refused},
        {"a table name without its end",
         [](SegBytes const& f, auto& b) { memset(&b[f.tableRow(4)], 'a', 49); }, Damage::Refused},
        {"a meta table of another row size",
         [](SegBytes const& f, auto& b) { put16(b, f.tableRow(3) + 57, 90); }, Damage::Refused},
        {"a table of rows of no bytes", [](SegBytes const& f, auto& b) { put16(b, f.tableRow(4) + 57, 0); },
         Damage::Refused},
        {"an .inode chain that comes back to itself",
         [=](SegBytes const&, auto& b) { put32(b, inodeRow + 60, inode); }, Damage::QueryFails},
        {"an .inode row outside its slab",
         [=](SegBytes const& f, auto& b) { put32(b, f.tableRow(4) + 49, (inode & ~0xFFu) | 63); },
         Damage::QueryFails},
        {"a listed slab beyond the file",
         [=](SegBytes const&, auto& b) { put32(b, inodeRow + 4, 0x7FFFFFFF); }, Damage::QueryFails},
        {"units 0", [=](SegBytes const&, auto& b) { put16(b, second + 6, 0); }, Damage::SlabLeftOut},
        {"units of another row size", [=](SegBytes const&, auto& b) { put16(b, second + 6, 2); },
         Damage::SlabLeftOut},
        {"occupied slots beyond the slab's slots",
         [=](SegBytes const& f, auto& b) { put64(b, second + 8, f.inuse(slabs[1]) | uint64_t(1) << 63); },
         Damage::SlabLeftOut},
        {"a slab of another table", [=](SegBytes const&, auto& b) { put16(b, second + 4, 3); },
         Damage::SlabLeftOut},
        {"a slab without its magic", [=](SegBytes const&, auto& b) { b[second] = 0; }, Damage::SlabLeftOut},
        {"a slab listed twice",
         [=](SegBytes const&, auto& b) { put32(b, inodeRow + 4, (slabs[0] << 8) | 0xFF); }, Damage::Unharmed},
    };
    int i = 0;
    for (Damage const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> b = m_good;
        c.mutate(good, b);
        std::string path = base() + "/d" + std::to_string(i++);
        VelkTest::writeBytes(path, b);

        __VELK* h = nullptr;
        testing::internal::CaptureStderr();
        errno = 0;
        int rc = velk_read(&h, path.c_str());
        int e = errno;
        int n = -1;
        int q = rc == 0 ? velk_query(h, "t", 0, nullptr, nullptr, nullptr, &n) : -2;
        int qe = errno;
        std::string err = testing::internal::GetCapturedStderr();
        switch (c.outcome) {
        case Damage::Refused:
            EXPECT_EQ(-1, rc);
            EXPECT_TRUE(e == EINVAL || e == ENOENT) << e;
            EXPECT_NE(std::string::npos, err.find("velk_read: " + path + ": ")) << err;
            break;
        case Damage::QueryFails:
            ASSERT_EQ(0, rc);
            EXPECT_EQ(-1, q);
            EXPECT_EQ(EINVAL, qe);
            EXPECT_EQ(0, n);
            EXPECT_NE(std::string::npos, err.find("appears to be damaged")) << err;
            break;
        case Damage::SlabLeftOut:
            ASSERT_EQ(0, rc);
            EXPECT_EQ(0, q);
            EXPECT_EQ(63, n);
            EXPECT_NE(std::string::npos, err.find("velk_table_slabs(")) << err;
            break;
        case Damage::Unharmed:
            ASSERT_EQ(0, rc);
            EXPECT_EQ(0, q);
            EXPECT_EQ(63, n);
            EXPECT_EQ("", err);
            break;
        }
        velk_dealloc(h);
    }

    // The good file itself.
    __VELK* h = nullptr;
    ASSERT_EQ(0, velk_read(&h, privateFile("dmg").c_str()));
    int n = 0;
    EXPECT_EQ(0, velk_query(h, "t", 0, nullptr, nullptr, nullptr, &n));
    EXPECT_EQ(70, n);
    velk_dealloc(h);
}

// The file and a hole up to 4 GiB and one slab. A 64-bit reader maps it
// whole; a 32-bit one cannot, and refuses it rather than map the one slab a
// wrapped length covers and follow slab addresses past it.
TEST_F(ReaderDamage, AFileOf4GiBIsReadWholeOrRefusedAsTooLarge) {
    std::string path = base() + "/big";
    ASSERT_TRUE(VelkTest::writeSparse(path, (off_t(1) << 32) + VelkTest::kSlab, {{0, m_good}}));
    __VELK* h = nullptr;
    testing::internal::CaptureStderr();
    errno = 0;
    int rc = velk_read(&h, path.c_str());
    int e = errno;
    std::string err = testing::internal::GetCapturedStderr();
    if (sizeof(void*) < 8) {
        EXPECT_EQ(-1, rc);
        EXPECT_EQ(EOVERFLOW, e);
        EXPECT_NE(std::string::npos, err.find("velk_read: " + path + ": ")) << err;
        return;
    }
    ASSERT_EQ(0, rc) << err;
    int n = 0;
    EXPECT_EQ(0, velk_query(h, "t", 0, nullptr, nullptr, nullptr, &n));
    EXPECT_EQ(70, n);
    velk_dealloc(h);
}

// The file grown under a reader by 4 GiB and one slab, the second slab of
// "t" moved to the second new slab. A 64-bit reader maps the new slabs and
// finds every row; a 32-bit one cannot map them and reports the slab list
// damaged, rather than map the one slab a wrapped length covers and read
// the moved slab from past that mapping.
TEST_F(ReaderDamage, ASlabOfAFileGrownPast4GiBIsReadOrTheListReportedDamaged) {
    using VelkTest::kSlab;
    using VelkTest::put32;
    SegBytes good(privateFile("dmg"));
    uint32_t inode = good.root(4);
    std::vector<uint32_t> slabs = good.slabsOf(inode);
    ASSERT_EQ(2u, slabs.size());
    std::string path = base() + "/grown";
    VelkTest::writeBytes(path, m_good);
    __VELK* h = nullptr;
    ASSERT_EQ(0, velk_read(&h, path.c_str()));

    uint32_t const had = static_cast<uint32_t>(m_good.size() / kSlab);
    uint32_t const moved = had + 1;
    std::vector<unsigned char> slab(m_good.begin() + SegBytes::slab(slabs[1]),
                                    m_good.begin() + SegBytes::slab(slabs[1] + 1));
    put32(slab, 16, moved << 8 | 0xFF);
    std::vector<unsigned char> b = m_good;
    put32(b, good.row(inode) + 4, moved << 8 | 0xFF);
    off_t const size = (off_t(had) + (1u << 20) + 1) * kSlab;
    ASSERT_TRUE(VelkTest::writeSparse(path, size, {{0, b}, {off_t(moved) * kSlab, slab}}));

    int n = -1;
    testing::internal::CaptureStderr();
    errno = 0;
    int q = velk_query(h, "t", 0, nullptr, nullptr, nullptr, &n);
    int e = errno;
    std::string err = testing::internal::GetCapturedStderr();
    if (sizeof(void*) < 8) {
        EXPECT_EQ(-1, q);
        EXPECT_EQ(EINVAL, e);
        EXPECT_EQ(0, n);
        EXPECT_NE(std::string::npos, err.find("velk_slab: mmap: ")) << err;
    } else {
        EXPECT_EQ(0, q) << err;
        EXPECT_EQ(70, n);
    }
    velk_dealloc(h);
}

}  // namespace
