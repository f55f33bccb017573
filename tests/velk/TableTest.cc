// Tables: registration checks, the ".table" and ".column" rows readers
// rebuild tables from, key columns and the accessors.
#include <errno.h>

#include <string>
#include <vector>

#include "VelkFiles.h"
#include "stats/velk.h"
#include "stats/velk_internal.h"

namespace {

using VelkTest::SegBytes;

// Each test gets a fresh handle on the private segment "hal_slot" inside the temporary directory
// VelkDir sets up. TearDown disarms any allocation failure a test armed before it destroys the
// handle, so the destroy and the next test run with allocations working.
class Table : public VelkTest::VelkDir {
protected:
    void SetUp() override {
        VelkDir::SetUp();
        ASSERT_EQ(0, velk_create(&m_h, "hal_slot"));
    }
    void TearDown() override {
        velk_test_fail_alloc(-1);
        velk_destroy(m_h);
        VelkDir::TearDown();
    }
    // A SegBytes is a snapshot taken when it is built, so every check made after a change has to
    // call file() again rather than reuse an older copy.
    SegBytes file() const { return SegBytes(privateFile("hal_slot")); }

    __VELK* m_h = nullptr;
};

// Fields are name, size, offset, type and rule. The four columns tile the 28-byte row (0–4, 4–20,
// 20–24, 24–28) without overlap; three are key columns, and "resets" is the one with a rule.
__VELKCOL const kSlotCols[] = {
    {"slot", 4, 0, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"name", 16, 4, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"resets", 4, 20, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"cookie", 4, 24, VELK_TYPE_HIDDEN, VELK_RULE_KEY},
};

// The four meta tables hold ids 0 to 3 and slots 0 to 3 of slab 0, so the first table registered
// here gets id 4 and the next free ".table" slot.
TEST_F(Table, FirstOwnTableGetsId4AndSlot4OfSlab0) {
    __VELKTABLE* t = nullptr;
    ASSERT_EQ(0, velk_table_register(m_h, &t, "slot_status_stat", kSlotCols, 4, 28));
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(4, t->tableid);
    EXPECT_EQ(m_h, t->stat);
    EXPECT_EQ(t, velk_table(m_h, "slot_status_stat"));
    EXPECT_STREQ("slot_status_stat", velk_table_name(t));

    SegBytes f = file();
    // Each slab starts with a 64-byte header and rows take 64-byte units, so slot 4 lies at 64 + 4
    // * 64 = 320.
    size_t at = 64 + 4 * 64;
    EXPECT_EQ(0x1Fu, f.inuse(0));
    EXPECT_EQ(t->td, m_h->allocs->base + at) << "the record names its own row";
    // The ".table" row holds the name in 49 bytes, the root word at 49, the row count at 53, the
    // row size at 57, the column count at 59 and the table id at 62.
    EXPECT_EQ("slot_status_stat", f.text(at, 49));
    // A new table has no rows yet, so both its root word and its row count read zero.
    EXPECT_EQ(0u, f.u32(at + 49));
    EXPECT_EQ(0u, f.u32(at + 53));
    EXPECT_EQ(28, f.u16(at + 57));
    EXPECT_EQ(4, f.u16(at + 59)) << "hidden columns count";
    EXPECT_EQ(0, f.u8(at + 61));
    EXPECT_EQ(4, f.u16(at + 62));
    // Table 0 counts five rows: the four meta tables and this one. Table 1 counts twelve, matching
    // the twelve slots of slab 1 checked below.
    EXPECT_EQ(5u, f.rows(0));
    EXPECT_EQ(12u, f.rows(1));

    // ".column" rows for the visible columns only, after those of the
    // meta tables.
    struct ColumnRow {
        char const* name;
        uint16_t offset, size;
        uint8_t type, rule;
    } const want[] = {{"slot", 0, 4, 2, 0}, {"name", 4, 16, 3, 0}, {"resets", 20, 4, 2, 2}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].name);
        // Row id 0x100 | slot means slab 1, slot 9 + i. SegBytes::row turns that into the slab's
        // offset plus the slot times the slab's unit count times 64. The meta tables' nine column
        // rows fill slots 0 to 8.
        size_t c = f.row(0x100 | (9 + i));
        EXPECT_EQ(want[i].name, f.text(c, 49));
        // Each ".column" row names its table by id, here 4. The type and rule bytes are the enum
        // values, for example UINT 2, TEXT 3, KEY 0 and SUM 2.
        EXPECT_EQ(4, f.u16(c + 49));
        EXPECT_EQ(want[i].offset, f.u16(c + 51));
        EXPECT_EQ(want[i].size, f.u16(c + 53));
        EXPECT_EQ(want[i].type, f.u8(c + 55));
        EXPECT_EQ(want[i].rule, f.u8(c + 56));
    }
    // Twelve bits are set: slots 0 to 11 of slab 1, which are the nine meta column rows plus the
    // three just checked. The hidden "cookie" column has no row.
    EXPECT_EQ(0x0FFFull, f.inuse(1));

    // Key columns in column order, the hidden one included; a rule column
    // makes the table's query results roll up.
    ASSERT_EQ(3u, t->key_col_count);
    EXPECT_STREQ("slot", t->key_col[0].name);
    EXPECT_STREQ("name", t->key_col[1].name);
    EXPECT_STREQ("cookie", t->key_col[2].name);
    EXPECT_EQ(VELK_TABLE_ROLLUP, t->flags);
    ASSERT_EQ(4u, t->col_count);
    // This compares pointers, not text: the registered column names must not alias the caller's
    // array.
    EXPECT_NE(kSlotCols[0].name, t->col[0].name) << "names are the table's own copies";
}

// Table names are refused when they are empty, duplicate, longer than 48 characters, start with an
// upper-case letter or '_', or contain '.'; a later '/' is allowed. Column names may start with a
// digit and contain '.', but not '-' or upper case. Row sizes must be 1 to 65535. Each column
// needs a nonzero size, must fit inside the row, and must not overlap another, hidden ones
// included.
TEST_F(Table, NamesAndColumnsAreChecked) {
    std::string const n48(48, 'n');
    std::string const n49(49, 'n');
    struct Case {
        char const* what;
        std::string name;
        std::vector<__VELKCOL> cols;
        uint32_t rowsize;
        bool ok;
    } const cases[] = {
        {"plain table", "slot_status_stat", {{"time", 4, 0, 2, 0}}, 8, true},
        {"slash after the first", "a/b", {}, 8, true},
        {"48 characters", n48, {}, 8, true},
        {"dot after the first", "a.b", {}, 8, false},
        {"49 characters", n49, {}, 8, false},
        {"upper-case first", "Slot", {}, 8, false},
        {"underscore first", "_slot", {}, 8, false},
        {"empty", "", {}, 8, false},
        {"registered already", ".label", {}, 8, false},
        {"row size 0", "zero", {}, 0, false},
        {"row size past 16 bits", "huge", {}, 65536, false},
        {"column digit first", "c1", {{"1x", 4, 0, 2, 0}}, 8, true},
        {"column dot after the first", "c2", {{"a.b", 4, 0, 2, 0}}, 8, true},
        {"column with dash", "c3", {{"a-b", 4, 0, 2, 0}}, 8, false},
        {"column upper-case", "c4", {{"Temp", 4, 0, 2, 0}}, 8, false},
        {"column 48 characters", "c5", {{n48.c_str(), 4, 0, 2, 0}}, 8, true},
        {"column 49 characters", "c6", {{n49.c_str(), 4, 0, 2, 0}}, 8, false},
        {"column without a name", "c7", {{nullptr, 4, 0, 2, 0}}, 8, false},
        {"column of size 0", "c8", {{"a", 0, 0, 2, 0}}, 8, false},
        {"column to the row's end", "c9", {{"a", 4, 4, 2, 0}}, 8, true},
        {"column one past the row", "c10", {{"a", 4, 5, 2, 0}}, 8, false},
        {"column offset wrapping", "c11", {{"a", 8, 0xFFFFFFFC, 2, 0}}, 8, false},
        {"adjacent columns", "c12", {{"a", 4, 0, 2, 0}, {"b", 4, 4, 2, 0}}, 8, true},
        {"columns sharing a byte", "c13", {{"a", 4, 0, 2, 0}, {"b", 4, 3, 2, 0}}, 8, false},
        {"hidden columns sharing a byte", "c14", {{"a", 4, 0, 0, 0}, {"b", 1, 0, 0, 0}}, 8, false},
    };
    // In "column offset wrapping", offset 0xFFFFFFFC plus size 8 wraps to 4 in 32 bits, which
    // would pass a plain end <= 8 test. A rejected case must change neither the table count nor
    // the ".table" row count.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t tables = m_h->tables.c;
        uint32_t rows = file().rows(0);
        // t starts as a non-null sentinel, so a failure has to write nullptr into it. errno is
        // cleared so that the EINVAL seen comes from this call.
        __VELKTABLE* t = reinterpret_cast<__VELKTABLE*>(0x1);
        errno = 0;
        int rc = velk_table_register(m_h, &t, c.name.c_str(), c.cols.data(), static_cast<uint32_t>(c.cols.size()),
                                     c.rowsize);
        if (c.ok) {
            EXPECT_EQ(0, rc);
            EXPECT_EQ(t, velk_table(m_h, c.name.c_str()));
            EXPECT_EQ(tables + 1, m_h->tables.c);
        } else {
            EXPECT_EQ(-1, rc);
            EXPECT_EQ(EINVAL, errno);
            EXPECT_EQ(nullptr, t);
            EXPECT_EQ(tables, m_h->tables.c);
            EXPECT_EQ(rows, file().rows(0));
        }
    }
    // Arguments missing.
    EXPECT_EQ(-1, velk_table_register(nullptr, nullptr, "x", nullptr, 0, 8));
    EXPECT_EQ(-1, velk_table_register(m_h, nullptr, nullptr, nullptr, 0, 8));
    EXPECT_EQ(-1, velk_table_register(m_h, nullptr, "x", nullptr, 1, 8));
    EXPECT_EQ(EINVAL, errno);
}

// A column with a rule is never a key. With rules on both columns there are no keys, key_col is
// null and roll-up is set. With no rules both columns are keys and flags stay 0. A hidden column
// with SUM is not a key and does not set roll-up either.
TEST_F(Table, KeyColumnsAndRollUpFollowTheRules) {
    __VELKCOL const allRules[] = {{"a", 4, 0, 2, VELK_RULE_SUM}, {"b", 4, 4, 2, VELK_RULE_MAX}};
    __VELKCOL const noRules[] = {{"a", 4, 0, 2, 0}, {"b", 4, 4, 3, 0}};
    __VELKCOL const hiddenRule[] = {{"a", 4, 0, 2, 0}, {"b", 4, 4, 0, VELK_RULE_SUM}};
    __VELKTABLE* t = nullptr;
    ASSERT_EQ(0, velk_table_register(m_h, &t, "all_rules", allRules, 2, 8));
    EXPECT_EQ(0u, t->key_col_count);
    EXPECT_EQ(nullptr, t->key_col);
    EXPECT_EQ(VELK_TABLE_ROLLUP, t->flags);
    ASSERT_EQ(0, velk_table_register(m_h, &t, "no_rules", noRules, 2, 8));
    EXPECT_EQ(2u, t->key_col_count);
    EXPECT_EQ(0, t->flags);
    ASSERT_EQ(0, velk_table_register(m_h, &t, "hidden_rule", hiddenRule, 2, 8));
    EXPECT_EQ(1u, t->key_col_count);
    EXPECT_EQ(0, t->flags) << "a hidden column merges nothing readers see";
}

TEST_F(Table, AccessorsAnswerForMissingTables) {
    __VELKTABLE* t = nullptr;
    ASSERT_EQ(0, velk_table_register(m_h, &t, "slot_status_stat", kSlotCols, 4, 28));
    uint32_t size = 99;
    EXPECT_EQ(0, velk_table_row_size(m_h, "slot_status_stat", &size));
    EXPECT_EQ(28u, size);
    // A missing table fails with -1 and also zeroes the output, so size goes from 28 to 0.
    EXPECT_EQ(-1, velk_table_row_size(m_h, "nothing", &size));
    EXPECT_EQ(0u, size);

    __VELKCOL* cols = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(0, velk_table_info(m_h, "slot_status_stat", &cols, &n));
    // The column array handed out is the table's own col pointer.
    EXPECT_EQ(t->col, cols);
    EXPECT_EQ(4u, n);
    EXPECT_EQ(-1, velk_table_info(m_h, "nothing", &cols, &n));
    EXPECT_EQ(nullptr, cols);
    EXPECT_EQ(0u, n);

    // The sorted state starts clear and is set through velk_table_set_sorted; a missing table
    // reads as unsorted.
    EXPECT_EQ(0, velk_is_table_sorted(m_h, "slot_status_stat"));
    velk_table_set_sorted(t, 1);
    EXPECT_EQ(1, velk_is_table_sorted(m_h, "slot_status_stat"));
    EXPECT_EQ(0, velk_is_table_sorted(m_h, "nothing"));

    // A new row in the table: no longer in key order.
    __VELKROW* row = nullptr;
    ASSERT_EQ(0, velk_row_create(m_h, t, &row));
    EXPECT_EQ(0, velk_is_table_sorted(m_h, "slot_status_stat"));
    velk_row_drop(row);

    // Lookup needs the whole name, so a prefix or the name with a character appended finds
    // nothing. Meta tables are found by name too, with ".label" at tables.p[3].
    EXPECT_EQ(nullptr, velk_table(m_h, "slot_status"));
    EXPECT_EQ(nullptr, velk_table(m_h, "slot_status_stat_"));
    EXPECT_EQ(static_cast<__VELKTABLE*>(m_h->tables.p[3]), velk_table(m_h, ".label"));
}

// The fail_alloc argument is the number of allocations that succeed before one fails: with 1 the
// ".table" row is taken, and with 2 the first ".column" row is taken as well.
TEST_F(Table, FailedRegistrationGivesBackItsRows) {
    // The ".table" row is taken, the first ".column" row is not.
    velk_test_fail_alloc(1);
    __VELKTABLE* t = reinterpret_cast<__VELKTABLE*>(0x1);
    EXPECT_EQ(-1, velk_table_register(m_h, &t, "slot_status_stat", kSlotCols, 4, 28));
    EXPECT_EQ(ENOMEM, errno);
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ(nullptr, velk_table(m_h, "slot_status_stat"));
    // Only the four meta tables remain registered.
    EXPECT_EQ(4u, m_h->tables.c);

    // The second ".column" row is not: the first goes back too.
    velk_test_fail_alloc(2);
    EXPECT_EQ(-1, velk_table_register(m_h, &t, "slot_status_stat", kSlotCols, 4, 28));
    SegBytes f = file();
    // After the rollback, slab 0 is back to slots 0 to 3 with slot 4 zeroed, and ".table" counts
    // four rows. Slab 1 holds only the nine meta column rows.
    EXPECT_EQ(0xFu, f.inuse(0));
    EXPECT_TRUE(f.zero(64 + 4 * 64, 64));
    EXPECT_EQ(4u, f.rows(0));
    EXPECT_EQ(0x1FFu, f.inuse(1));
    EXPECT_EQ(9u, f.rows(1));

    velk_test_fail_alloc(-1);
    // With failures disarmed, the same registration succeeds and takes back id 4 and slot 4, so
    // the rollback left nothing in the way.
    ASSERT_EQ(0, velk_table_register(m_h, &t, "slot_status_stat", kSlotCols, 4, 28));
    EXPECT_EQ(4, t->tableid);
    EXPECT_EQ("slot_status_stat", file().text(64 + 4 * 64, 49));
}

}  // namespace
