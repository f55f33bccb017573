// Rows: slots, the slab lists readers walk, handles and their counts, bulk
// creation and field access.
#include <errno.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VelkFiles.h"
#include "stats/velk.h"
#include "stats/velk_internal.h"

namespace {

using VelkTest::SegBytes;

// Exercises the row layer of a velk segment through one fixture that registers an eight-byte table
// with a single summed column, creates and drops rows through the library, then rereads the
// segment file with SegBytes to check slab occupancy, row counts and the slab list rooted at the
// table's ".table" row. Tests keep every live handle in m_rows so TearDown can drop whatever a
// test leaves behind. Table id 4 is the registered table and id 2 is ".inode", whose rows hold the
// list once the table spans more than one slab.
__VELKCOL const kOneUnit[] = {{"v", 4, 0, VELK_TYPE_UINT, VELK_RULE_SUM}};

class Rows : public VelkTest::VelkDir {
protected:
    void SetUp() override {
        VelkDir::SetUp();
        ASSERT_EQ(0, velk_create(&m_h, "hal_slot"));
        ASSERT_EQ(0, velk_table_register(m_h, &m_t, "slot_status_stat", kOneUnit, 1, 8));
    }
    // Both failure switches are turned off with -1 before the rows are dropped, so a switch left
    // armed by a test cannot fail the cleanup.
    void TearDown() override {
        velk_test_fail_alloc(-1);
        velk_test_fail_row_create(-1);
        for (__VELKROW* r : m_rows) {
            velk_row_drop(r);
        }
        velk_destroy(m_h);
        VelkDir::TearDown();
    }
    // Each call rereads the file, so a SegBytes is a snapshot that later row changes do not
    // update.
    SegBytes file() const { return SegBytes(privateFile("hal_slot")); }

    // Uses ASSERT inside a void helper, so a failed creation only ends this helper and the calling
    // test goes on; rows made before the failure are still kept for TearDown.
    void create(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            __VELKROW* r = nullptr;
            ASSERT_EQ(0, velk_row_create(m_h, m_t, &r));
            m_rows.push_back(r);
        }
    }
    // Drops the kept rows for which `pick` holds.
    template <class Pick>
    void drop(Pick pick) {
        // stable_partition keeps the surviving rows in their old order, so indexes such as
        // m_rows[0] still name the earliest row left, and the picked rows end up at the tail,
        // where they are dropped and then erased.
        auto keep = std::stable_partition(m_rows.begin(), m_rows.end(), [&](__VELKROW* r) { return !pick(r); });
        for (auto it = keep; it != m_rows.end(); ++it) {
            EXPECT_EQ(0, velk_row_drop(*it));
        }
        m_rows.erase(keep, m_rows.end());
    }
    // Counts the handles on the table's handle list, following next until null; pseudo and weak
    // rows are on this list too.
    uint32_t handles(__VELKTABLE* t) const {
        uint32_t n = 0;
        for (__VELKROW* r = t->handles; r != nullptr; r = r->next) {
            ++n;
        }
        return n;
    }
    // Every slab listed from the table's root is the table's, and is listed
    // once; slabs listed through an ".inode" row name it as their parent.
    void expectListConsistent(SegBytes const& f, uint16_t tid) {
        uint32_t root = f.root(tid);
        std::vector<uint32_t> inodes;
        // slabsOf walks the list from the root and also reports each ".inode" row it passes
        // through.
        std::vector<uint32_t> listed = f.slabsOf(root, &inodes);
        std::vector<uint32_t> sorted = listed;
        std::sort(sorted.begin(), sorted.end());
        // After sorting, any slab listed twice would sit next to its duplicate, so adjacent_find
        // returning end means no repeats.
        EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
        for (uint32_t n : listed) {
            EXPECT_EQ(tid, f.tableid(n));
        }
        for (uint32_t id : inodes) {
            // Each ".inode" row holds 15 four-byte entries followed by the next-row link at offset
            // 60; a nonzero entry carries a slab number in its upper 24 bits.
            for (int e = 0; e < 15; ++e) {
                uint32_t s = f.u32(f.row(id) + 4 * e);
                if (s != 0) {
                    EXPECT_EQ(id, f.parent(s >> 8)) << "slab " << (s >> 8);
                }
            }
            EXPECT_EQ(2, f.tableid(id >> 8)) << "list rows come from .inode";
        }
    }

    __VELK* m_h = nullptr;
    __VELKTABLE* m_t = nullptr;
    std::vector<__VELKROW*> m_rows;
};

TEST_F(Rows, SlabListGrowsThroughInodeRowsAndUnwindsToZero) {
    create(63);
    SegBytes one = file();
    uint32_t first = m_rows[0]->rowid >> 8;
    // 63 rows fill exactly one slab, so the root is still a bare slab id: the slab number shifted
    // up by 8 with 0xFF in the low byte.
    EXPECT_EQ((first << 8) | 0xFF, one.root(4));
    // ~0ull >> 1 sets the low 63 bits, one per slot, and shows all 63 slots taken.
    EXPECT_EQ(~0ull >> 1, one.inuse(first));
    EXPECT_EQ(0u, one.parent(first));

    // The 64th row: a second slab, and an ".inode" row listing both.
    create(1);
    SegBytes two = file();
    uint32_t second = m_rows[63]->rowid >> 8;
    EXPECT_NE(first, second);
    uint32_t inode = two.root(4);
    // A low byte other than 0xFF marks the root as an ".inode" row id, not a bare slab.
    ASSERT_NE(0xFFu, inode & 0xFF);
    EXPECT_EQ(std::vector<uint32_t>({first, second}), two.slabsOf(inode));
    EXPECT_EQ(inode, two.parent(first));
    EXPECT_EQ(inode, two.parent(second));
    // A zero link at offset 60 means this ".inode" row is the last in the list.
    EXPECT_EQ(0u, two.u32(two.row(inode) + 60));
    EXPECT_EQ(64u, two.rows(4));
    EXPECT_EQ(1u, two.rows(2));
    EXPECT_EQ(0u, two.root(2)) << ".inode rows are never listed themselves";

    // Sixteen slabs: a full ".inode" row and a second one after it.
    create(63 * 16 - 64);
    SegBytes sixteen = file();
    std::vector<uint32_t> inodes;
    std::vector<uint32_t> listed = sixteen.slabsOf(sixteen.root(4), &inodes);
    ASSERT_EQ(2u, inodes.size());
    // The first row's link at offset 60 names the second, so the list runs in the order they were
    // made.
    EXPECT_EQ(inodes[1], sixteen.u32(sixteen.row(inodes[0]) + 60));
    EXPECT_EQ(sixteen.slabsHolding(4), listed);
    EXPECT_EQ(16u, listed.size());
    expectListConsistent(sixteen, 4);
    EXPECT_EQ(1008u, sixteen.rows(4));

    // The first ".inode" row's slabs emptied: the row goes, the second one
    // takes its place at the root.
    std::vector<uint32_t> firstRow(listed.begin(), listed.begin() + 15);
    drop([&](__VELKROW* r) {
        return std::find(firstRow.begin(), firstRow.end(), r->rowid >> 8) != firstRow.end();
    });
    SegBytes emptied = file();
    EXPECT_EQ(inodes[1], emptied.root(4));
    // The unlinked ".inode" row's 64 bytes are zeroed, not just unmarked.
    EXPECT_TRUE(emptied.zero(emptied.row(inodes[0]), 64));
    for (uint32_t n : firstRow) {
        EXPECT_EQ(0u, emptied.parent(n));
        EXPECT_EQ(0u, emptied.inuse(n));
    }
    // 1008 - 15 * 63 = 63 rows remain, all in the sixteenth slab.
    EXPECT_EQ(63u, emptied.rows(4));

    // Every row dropped: the list unwinds to nothing, and starts over.
    drop([](__VELKROW*) { return true; });
    SegBytes none = file();
    EXPECT_EQ(0u, none.root(4));
    EXPECT_EQ(0u, none.rows(4));
    // The ".inode" table keeps its slabs, but none of them holds a row once the list is gone.
    for (uint32_t n : none.slabsHolding(2)) {
        EXPECT_EQ(0u, none.inuse(n));
    }
    create(1);
    // A new list starts over as a bare slab id, which velk_slab_id_of gives for the row.
    EXPECT_EQ(velk_slab_id_of(m_rows[0]->rowid), file().root(4));
}

// With only one slab, emptying it leaves the root on that slab instead of clearing it, unlike the
// multi-slab case above.
TEST_F(Rows, SingleSlabKeepsItsRootWhenEmptied) {
    create(3);
    uint32_t root = file().root(4);
    ASSERT_EQ(0xFFu, root & 0xFF);
    drop([](__VELKROW*) { return true; });
    SegBytes f = file();
    EXPECT_EQ(root, f.root(4));
    EXPECT_EQ(0u, f.rows(4));
    EXPECT_EQ(0u, f.inuse(root >> 8));
}

TEST_F(Rows, EmptiedSlabLeavesItsInodeRowAndIsListedAgainWhenUsed) {
    // Three full slabs listed through one ".inode" row; the middle slab's rows start at
    // m_rows[63].
    create(63 * 3);
    uint32_t middle = m_rows[63]->rowid >> 8;
    drop([&](__VELKROW* r) { return r->rowid >> 8 == middle; });
    SegBytes f = file();
    uint32_t inode = f.root(4);
    // Offset 4 is the second entry of the ".inode" row; clearing it leaves a zero gap instead of
    // shifting the entries after it.
    EXPECT_EQ(0u, f.u32(f.row(inode) + 4));
    EXPECT_EQ(0u, f.parent(middle));
    EXPECT_EQ(2u, f.slabsOf(inode).size());
    EXPECT_EQ(126u, f.rows(4));

    create(1);
    // The creation reuses the emptied slab before opening a new one, and that slab goes back into
    // the ".inode" row.
    EXPECT_EQ(middle, m_rows.back()->rowid >> 8) << "the emptied slab has room first";
    SegBytes again = file();
    EXPECT_EQ(inode, again.parent(middle));
    EXPECT_EQ(3u, again.slabsOf(inode).size());
    expectListConsistent(again, 4);
}

// 70 rows fill slab a with 63 and put the other 7 in slab b, whose occupancy 0x7F has its low
// seven bits set.
TEST_F(Rows, BulkCreationOf70FillsOneSlabAndKeepsTheNextWithRoom) {
    std::vector<__VELKROW*> rows(70);
    ASSERT_EQ(0, velk_row_create_n(m_h, m_t, rows.data(), 70));
    m_rows = rows;
    SegBytes f = file();
    uint32_t a = rows[0]->rowid >> 8;
    uint32_t b = rows[69]->rowid >> 8;
    EXPECT_EQ(~0ull >> 1, f.inuse(a));
    EXPECT_EQ(0x7Fu, f.inuse(b));
    EXPECT_EQ(std::vector<uint32_t>({a, b}), f.slabsOf(f.root(4)));
    EXPECT_EQ(70u, f.rows(4));
    // Only b still has room, so it is the sole slab on the table's free list.
    ASSERT_EQ(1u, m_t->free.c);
    EXPECT_EQ(velk_slab(m_h, b << 8), m_t->free.p[0]);
    EXPECT_EQ(70u, handles(m_t));
    for (uint32_t i = 0; i < 70; ++i) {
        // Rows get slots in order: slots 0 to 62 of a, then slots 0 to 6 of b.
        EXPECT_EQ(i < 63 ? (a << 8 | i) : (b << 8 | (i - 63)), rows[i]->rowid);
        EXPECT_EQ(1, rows[i]->refcnt);
        EXPECT_EQ(VELK_ROW_OWNED, rows[i]->flags);
    }
    // A request for zero rows succeeds even with a null array.
    EXPECT_EQ(0, velk_row_create_n(m_h, m_t, nullptr, 0));
}

TEST_F(Rows, BulkCreationListsTheFormerlySingleSlabOnce) {
    // Slab x becomes the table's only listed slab while an unlisted slab y
    // lies before it among the slabs with room.
    create(126);
    uint32_t x = m_rows[0]->rowid >> 8;
    uint32_t y = m_rows[63]->rowid >> 8;
    drop([&](__VELKROW* r) { return r->rowid >> 8 == x; });
    drop([&](__VELKROW* r) { return r->rowid >> 8 == y; });
    EXPECT_EQ(0u, file().root(4));
    // x is taken first, so after refilling it is once more the table's single listed slab.
    create(63);
    EXPECT_EQ((x << 8) | 0xFF, file().root(4));
    // Slot 5 of x is freed, so the slabs with room are the empty, unlisted y ahead of x with one
    // free slot.
    drop([&](__VELKROW* r) { return r->rowid == (x << 8 | 5); });

    // Taken in the order y, x, a new slab: y turns the list into an
    // ".inode" row holding x and y, and x is not listed again.
    std::vector<__VELKROW*> rows(70);
    ASSERT_EQ(0, velk_row_create_n(m_h, m_t, rows.data(), 70));
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    // The 70 come from y (63), then x slot 5 (1), then a new slab (6): 62 + 70 = 132 rows.
    EXPECT_EQ(y, rows[0]->rowid >> 8);
    EXPECT_EQ(x << 8 | 5, rows[63]->rowid);
    SegBytes f = file();
    std::vector<uint32_t> listed = f.slabsOf(f.root(4));
    ASSERT_EQ(3u, listed.size());
    // x was already the root, so the list begins with it and y is added after it, not a second
    // time.
    EXPECT_EQ(x, listed[0]);
    EXPECT_EQ(y, listed[1]);
    expectListConsistent(f, 4);
    EXPECT_EQ(132u, f.rows(4));
}

// The slab list's shape along the list: each listed slab's occupancy, and
// the number of ".inode" rows.
struct ListShape {
    std::vector<uint64_t> inuse;
    size_t inodes;
    bool operator==(ListShape const& o) const { return inuse == o.inuse && inodes == o.inodes; }
};
// Walks the list from the table's root and records each listed slab's occupancy word in list
// order, plus how many ".inode" rows the walk passed.
ListShape shapeOf(SegBytes const& f, uint16_t tid) {
    std::vector<uint32_t> inodes;
    ListShape s{{}, 0};
    for (uint32_t n : f.slabsOf(f.root(tid), &inodes)) {
        s.inuse.push_back(f.inuse(n));
    }
    s.inodes = inodes.size();
    return s;
}

TEST_F(Rows, BulkCreationListsWhatSingleCreationsWould) {
    // Both segments first hold rows with holes in two slabs and a third slab
    // emptied and unlisted; then 1,000 more come one at a time or at once.
    __VELK* other = nullptr;
    ASSERT_EQ(0, velk_create(&other, "other"));
    __VELKTABLE* t2 = nullptr;
    ASSERT_EQ(0, velk_table_register(other, &t2, "slot_status_stat", kOneUnit, 1, 8));
    std::vector<__VELKROW*> theirs;
    // Drops every slot whose number mod 7 is 3 and every row in slab 4; both segments are built
    // the same way, so they have the same slab numbers.
    auto holes = [](__VELKROW* r) { return (r->rowid & 0xFF) % 7 == 3 || (r->rowid >> 8) == 4; };
    create(130);
    drop(holes);
    for (int i = 0; i < 130; ++i) {
        __VELKROW* r = nullptr;
        ASSERT_EQ(0, velk_row_create(other, t2, &r));
        theirs.push_back(r);
    }
    for (__VELKROW*& r : theirs) {
        if (holes(r)) {
            velk_row_drop(r);
            r = nullptr;
        }
    }
    theirs.erase(std::remove(theirs.begin(), theirs.end(), nullptr), theirs.end());

    // The fixture's segment gets its 1,000 rows one at a time while "other" gets them in a single
    // bulk call, and the two files are then compared.
    create(1000);
    std::vector<__VELKROW*> bulk(1000);
    ASSERT_EQ(0, velk_row_create_n(other, t2, bulk.data(), 1000));
    theirs.insert(theirs.end(), bulk.begin(), bulk.end());

    SegBytes mine = file();
    SegBytes bulkFile(privateFile("other"));
    EXPECT_EQ(shapeOf(mine, 4), shapeOf(bulkFile, 4));
    EXPECT_EQ(mine.rows(4), bulkFile.rows(4));
    // Equal ".inode" row counts show the bulk path used no more list rows than single creations
    // did.
    EXPECT_EQ(mine.rows(2), bulkFile.rows(2));
    expectListConsistent(bulkFile, 4);
    for (__VELKROW* r : theirs) {
        velk_row_drop(r);
    }
    EXPECT_EQ(0u, SegBytes(privateFile("other")).rows(4));
    velk_destroy(other);
}

TEST_F(Rows, FieldsAreFoundByNameAndReadAsIntegers) {
    // Columns of widths 1, 2, 4 and 8 bytes, plus a text column, a three-byte integer column and a
    // hidden column, packed into a 40-byte row.
    __VELKCOL const cols[] = {
        {"i16", 2, 0, VELK_TYPE_INT, 0},  {"u8", 1, 2, VELK_TYPE_UINT, 0},  {"i8", 1, 3, VELK_TYPE_INT, 0},
        {"u64", 8, 4, VELK_TYPE_UINT, 0}, {"i64", 8, 12, VELK_TYPE_INT, 0}, {"u32", 4, 20, VELK_TYPE_UINT, 0},
        {"text", 8, 24, VELK_TYPE_TEXT, 0}, {"i3", 3, 32, VELK_TYPE_INT, 0}, {"secret", 4, 36, VELK_TYPE_HIDDEN, 0},
    };
    __VELKTABLE* t = nullptr;
    ASSERT_EQ(0, velk_table_register(m_h, &t, "fields", cols, 9, 40));
    __VELKROW* row = nullptr;
    ASSERT_EQ(0, velk_row_create(m_h, t, &row));
    m_rows.push_back(row);

    void* at = nullptr;
    // A null name returns the start of the row's data.
    ASSERT_EQ(0, velk_row_field(row, nullptr, &at));
    EXPECT_EQ(row->data, at);
    ASSERT_EQ(0, velk_row_field(row, "secret", &at));
    EXPECT_EQ(row->data + 36, at);
    errno = 0;
    // An unknown name fails with ENOENT rather than returning a pointer.
    EXPECT_EQ(-1, velk_row_field(row, "missing", &at));
    EXPECT_EQ(ENOENT, errno);

    unsigned char* d = row->data;
    int16_t i16 = -1;
    // Fills the fields so sign extension shows: -1 in i16, 200 in u8, 0x80 in i8, all ones in u64,
    // INT64_MIN in i64 and the top bit alone in u32.
    memcpy(d, &i16, 2);
    d[2] = 200;
    d[3] = 0x80;
    uint64_t u64 = ~0ull;
    memcpy(d + 4, &u64, 8);
    int64_t i64 = INT64_MIN;
    memcpy(d + 12, &i64, 8);
    uint32_t u32 = 0x80000000u;
    memcpy(d + 20, &u32, 4);
    memcpy(d + 24, "abc", 4);
    memset(d + 32, 0xFF, 3);
    struct Case {
        char const* name;
        uint64_t asUnsigned;
        int64_t asSigned;
    } const cases[] = {
        {"i16", ~0ull, -1},
        {"u8", 200, 200},
        {"i8", static_cast<uint64_t>(-128), -128},
        {"u64", ~0ull, -1},
        {"i64", 1ull << 63, INT64_MIN},
        {"u32", 0x80000000u, 0x80000000},
        {"text", 0, 0},
        {"i3", 0, 0},
        {"secret", 0, 0},
        {"missing", 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.asUnsigned, velk_row_field_unsigned(row, c.name));
        EXPECT_EQ(c.asSigned, velk_row_field_signed(row, c.name));
    }

    __VELKCOL* desc = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(0, velk_row_description(row, &desc, &n));
    // Both calls hand back the table's own column array, not a copy, with all 9 columns.
    EXPECT_EQ(t->col, desc);
    EXPECT_EQ(9u, n);
    desc = nullptr;
    EXPECT_EQ(0, velk_row_info(row, &desc, &n));
    EXPECT_EQ(t->col, desc);
    EXPECT_EQ(t, velk_row_table(row));
}

TEST_F(Rows, ReferencesDecideWhenTheRowLeavesTheSegment) {
    create(3);
    uint32_t slab = m_rows[0]->rowid >> 8;
    void* at = nullptr;
    ASSERT_EQ(0, velk_row_field(m_rows[0], "v", &at));
    // Marks the row's bytes so the test can check they survive in the file after the handle is
    // gone.
    memset(at, 0x5A, 4);

    // Preserved: the row outlives its handle.
    __VELKROW* kept = m_rows[0];
    velk_row_preserve(kept);
    // A preserved row's drop frees only the handle: the slot stays occupied, its data stays in the
    // file, and the table has one handle fewer.
    EXPECT_EQ(0, velk_row_drop(kept));
    m_rows.erase(m_rows.begin());
    SegBytes f = file();
    EXPECT_EQ(0x7u, f.inuse(slab));
    EXPECT_EQ(0x5A5A5A5Au, f.u32(f.row(slab << 8)));
    EXPECT_EQ(3u, f.rows(4));
    EXPECT_EQ(2u, handles(m_t));

    // A second reference: the row goes at the second drop.
    __VELKROW* shared = m_rows[0];
    velk_row_ref(shared);
    EXPECT_EQ(0, velk_row_drop(shared));
    // The extra reference keeps the slot after the first drop; occupancy 0x7 still shows slots 0
    // to 2 in use.
    EXPECT_EQ(0x7u, file().inuse(slab));
    EXPECT_EQ(0, velk_row_drop(shared));
    m_rows.erase(m_rows.begin());
    // The second drop frees slot 1, so occupancy goes from 0x7 to 0x5.
    EXPECT_EQ(0x5u, file().inuse(slab));
    EXPECT_EQ(2u, file().rows(4));
}

TEST_F(Rows, NewRowReadsZeroesAlsoInAReusedSlot) {
    create(2);
    uint32_t id = m_rows[0]->rowid;
    memset(m_rows[0]->data, 0xFF, 8);
    drop([&](__VELKROW* r) { return r->rowid == id; });
    // Dropping the row zeroes its 64-byte slot in the file, not only its occupancy bit.
    EXPECT_TRUE(file().zero(file().row(id), 64));
    create(1);
    // The new row reuses the freed slot and still reads as all zeroes.
    EXPECT_EQ(id, m_rows.back()->rowid);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(0, m_rows.back()->data[i]);
    }
}

TEST_F(Rows, RowsWiderThanASlabReportDamage) {
    __VELKCOL const wide[] = {{"v", 4, 0, VELK_TYPE_UINT, 0}};
    __VELKTABLE* t = nullptr;
    // 4033 bytes is one more than the 4032 bytes a slab offers past its 64-byte header, so no row
    // of this table fits.
    ASSERT_EQ(0, velk_table_register(m_h, &t, "wide", wide, 1, 4033));
    uint32_t slabs = m_h->slabs.c;
    // Starts from a non-null value so the check below shows that the failure writes null into the
    // out pointer.
    __VELKROW* row = reinterpret_cast<__VELKROW*>(0x1);
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_EQ(-1, velk_row_create(m_h, t, &row));
    EXPECT_EQ(EINVAL, errno);
    __VELKROW* rows[2];
    EXPECT_EQ(-1, velk_row_create_n(m_h, t, rows, 2));
    EXPECT_EQ(EINVAL, errno);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, row);
    EXPECT_EQ(nullptr, rows[0]);
    // The size is refused before any slab is taken, so the segment's slab count does not change.
    EXPECT_EQ(slabs, m_h->slabs.c) << "no slab is spent on a row that cannot fit";
    EXPECT_EQ(0u, handles(t));
    EXPECT_NE(std::string::npos, err.find("velk_row_alloc(")) << err;
    EXPECT_NE(std::string::npos, err.find("velk_row_alloc_n(")) << err;
    EXPECT_NE(std::string::npos, err.find("): velk segment private/hal_slot appears to be damaged")) << err;

    // The widest row that fits: one to a slab.
    ASSERT_EQ(0, velk_table_register(m_h, &t, "widest", wide, 1, 4032));
    ASSERT_EQ(0, velk_row_create(m_h, t, &row));
    // A 4032-byte row fills the slab alone, so only bit 0 of the occupancy word is set.
    EXPECT_EQ(1ull, file().inuse(row->rowid >> 8));
    m_rows.push_back(row);
}

TEST_F(Rows, DroppingAHandleWithoutReferencesAborts) {
    create(1);
    // With refcnt forced to zero, velk_row_drop treats the handle as freed and aborts with that
    // message.
    EXPECT_DEATH(
        {
            m_rows[0]->refcnt = 0;
            velk_row_drop(m_rows[0]);
        },
        "velk_row_drop: use after free detected");
}

TEST_F(Rows, PseudoAndWeakRowsLeaveTheSegmentAlone) {
    create(1);
    __VELKROW* pseudo = nullptr;
    ASSERT_EQ(0, velk_pseudo_row_create(m_t, &pseudo));
    // The pseudo row's data sits right after its handle struct, and it takes no slot in the
    // segment.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(pseudo + 1), pseudo->data);
    EXPECT_EQ(VELK_PSEUDO_ROWID, pseudo->rowid);
    EXPECT_EQ(0, pseudo->flags);
    // The new pseudo row is put at the head of the table's handle list.
    EXPECT_EQ(pseudo, m_t->handles);
    memset(pseudo->data, 0x11, 8);
    EXPECT_EQ(0x11111111u, velk_row_field_unsigned(pseudo, "v"));

    velkidx result = {0, 0, nullptr};
    uint32_t id = m_rows[0]->rowid;
    unsigned char* slab = velk_slab(m_h, id);
    // Wraps an existing slot as a second handle; the call appends it to result rather than
    // returning it.
    ASSERT_EQ(0, velk_alloc_weak_ref_row(m_t, &result, m_rows[0]->data, slab, id & 0xFF));
    ASSERT_EQ(1u, result.c);
    __VELKROW* weak = static_cast<__VELKROW*>(result.p[0]);
    EXPECT_EQ(id, weak->rowid);
    EXPECT_EQ(m_rows[0]->data, weak->data);
    // The original handle, the pseudo row and the weak row make three handles.
    EXPECT_EQ(3u, handles(m_t));

    EXPECT_EQ(0, velk_row_drop(weak));
    EXPECT_EQ(0, velk_row_drop(pseudo));
    velkidx_free(&result);
    EXPECT_EQ(1u, handles(m_t));
    // Dropping the weak and pseudo rows leaves the real row's slot and the table's row count
    // alone.
    EXPECT_EQ(1ull, file().inuse(id >> 8));
    EXPECT_EQ(1u, file().rows(4));
}

// The row-creation switch counts only rows made one at a time, fails one
// and leaves the table as it was.
TEST_F(Rows, RowCreationSwitchFailsTheRowItNames) {
    create(2);
    // The switch counts row creations from the moment it is set: creation 0 below succeeds and
    // creation 1 fails.
    velk_test_fail_row_create(1);
    create(1);
    __VELKROW* row = nullptr;
    EXPECT_EQ(-1, velk_row_create(m_h, m_t, &row));
    EXPECT_EQ(ENOMEM, errno);
    EXPECT_EQ(nullptr, row);
    EXPECT_EQ(3u, file().rows(4));
    // Only the named creation fails; the next one succeeds again.
    create(1);
    EXPECT_EQ(4u, file().rows(4));
}

TEST_F(Rows, AllocationSwitchFailsRowsAndTheirSlotsComeBack) {
    create(10);
    // 0 fails the very next allocation.
    velk_test_fail_alloc(0);
    __VELKROW* row = reinterpret_cast<__VELKROW*>(0x1);
    EXPECT_EQ(-1, velk_row_create(m_h, m_t, &row));
    EXPECT_EQ(ENOMEM, errno);
    EXPECT_EQ(nullptr, row);
    create(1);

    // A bulk creation failing past its first slab.
    SegBytes before = file();
    // Fails allocation 80, past the first slab of this bulk creation, so slabs taken earlier in
    // the call must be given back.
    velk_test_fail_alloc(80);
    std::vector<__VELKROW*> rows(100);
    EXPECT_EQ(-1, velk_row_create_n(m_h, m_t, rows.data(), 100));
    EXPECT_EQ(ENOMEM, errno);
    // On failure every out pointer is null, including those for rows made before the failing
    // allocation.
    for (__VELKROW* r : rows) {
        EXPECT_EQ(nullptr, r);
    }
    EXPECT_EQ(11u, handles(m_t));
    SegBytes after = file();
    EXPECT_EQ(11u, after.rows(4));
    for (uint32_t n : after.slabsHolding(4)) {
        // Slabs that existed before keep their occupancy, and slabs added by the failed call end
        // up empty.
        EXPECT_EQ(n < before.size() / VelkTest::kSlab ? before.inuse(n) : 0, after.inuse(n)) << "slab " << n;
    }

    velk_test_fail_alloc(-1);
    ASSERT_EQ(0, velk_row_create_n(m_h, m_t, rows.data(), 100));
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    EXPECT_EQ(111u, file().rows(4));
    expectListConsistent(file(), 4);
}

extern "C" int velk_header_is_c(void);

TEST_F(Rows, RowsOnlyComeFromTheirOwnSegment) {
    // The test expects velk_header_is_c to return 1.
    EXPECT_EQ(1, velk_header_is_c());
    __VELK* other = nullptr;
    // A second, in-memory segment; m_t belongs to m_h, so rows of m_t cannot be made in it.
    ASSERT_EQ(0, velk_create(&other, nullptr));
    __VELKROW* row = nullptr;
    errno = 0;
    EXPECT_EQ(-1, velk_row_create(other, m_t, &row));
    EXPECT_EQ(EINVAL, errno);
    __VELKROW* rows[1];
    EXPECT_EQ(-1, velk_row_create_n(other, m_t, rows, 1));
    // A negative count is refused as well.
    EXPECT_EQ(-1, velk_row_create_n(m_h, m_t, rows, -1));
    velk_destroy(other);
}

}  // namespace
