// Readers: subscriptions to the segments writer processes publish, reading
// one file, queries with and without match columns, roll-ups, the merge of
// one row into another and the key order.
#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "VelkFiles.h"
#include "stats/velk.h"
#include "stats/velk_internal.h"

namespace {

using VelkTest::Keyed;
using VelkTest::keyedRows;
using VelkTest::publishKeyed;
using VelkTest::WriterProcess;

// Holds one subscription handle, freed in TearDown; blade() is the directory the writers publish
// into.
class Subscription : public VelkTest::VelkDir {
protected:
    void TearDown() override {
        velk_dealloc(m_h);
        VelkDir::TearDown();
    }
    std::string blade() const { return base() + "/blade"; }

    __VELK* m_h = nullptr;
};

TEST_F(Subscription, TwoWritersSumIntoOneRowPerKeyAndALaterFileShowsAtTheNextQuery) {
    // Row sizes differ between the two: the table's rows are merged all the
    // same, and ".table" reports the larger.
    WriterProcess a({[] { return publishKeyed("seg_a", "blade", "ports", 20, {{"eth0", 1}, {"eth1", 2}}); }});
    WriterProcess b({[] {
        return publishKeyed("seg_b", "blade", "ports", 24, {{"eth0", 10}, {"eth2", 5}});
    }});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());

    // Subscribing to "blade" takes each published file as a child of the handle, two here.
    ASSERT_EQ(0, velk_subscribe(&m_h, "blade"));
    EXPECT_EQ(VELK_KIND_SUBSCRIBED, m_h->kind);
    EXPECT_STREQ("blade", m_h->dir);
    EXPECT_EQ(2u, m_h->children.c);
    EXPECT_EQ((Keyed{{"eth0", 11}, {"eth1", 2}, {"eth2", 5}}), keyedRows(m_h, "ports"));

    char const* names[] = {"name"};
    void const* ports[] = {"ports"};
    __VELKROW** held = nullptr;
    int n = 0;
    // Queries the ".table" meta table for the row named "ports": its four rows are the files'
    // rows, two from each, counted before any roll-up, and they are not sorted.
    ASSERT_EQ(0, velk_query(m_h, ".table", 1, names, ports, &held, &n));
    ASSERT_EQ(1, n);
    EXPECT_EQ(4u, velk_row_field_unsigned(held[0], "rows"));
    EXPECT_EQ(24u, velk_row_field_unsigned(held[0], "rowsz"));
    EXPECT_EQ(2u, velk_row_field_unsigned(held[0], "cols"));
    EXPECT_EQ(0u, velk_row_field_unsigned(held[0], "is_sorted"));

    // A third file arrives while a row of the last query is held. The
    // directory's change time is the trigger; its clock may not have ticked
    // since the subscription read it, so the tests set the handle's copy.
    WriterProcess c({[] { return publishKeyed("seg_c", "blade", "ports", 20, {{"eth0", 100}}); }});
    ASSERT_TRUE(c.ok());
    // A zero change time makes the directory look changed since it was read.
    m_h->dir_ctime = timespec{0, 0};
    // While a row is held, the query keeps to the files it already has, so eth0 stays 1 + 10.
    EXPECT_EQ(11u, keyedRows(m_h, "ports")["eth0"]);
    velk_row_drop(held[0]);
    free(held);

    // Not unless the directory changed after it was read...
    m_h->dir_ctime = timespec{time(nullptr) + 3600, 0};
    EXPECT_EQ(11u, keyedRows(m_h, "ports")["eth0"]);
    EXPECT_EQ(2u, m_h->children.c);
    // ...then at the next query.
    m_h->dir_ctime = timespec{0, 0};
    // Now the third file is read, and eth0 is 1 + 10 + 100.
    EXPECT_EQ((Keyed{{"eth0", 111}, {"eth1", 2}, {"eth2", 5}}), keyedRows(m_h, "ports"));
    EXPECT_EQ(3u, m_h->children.c);
    EXPECT_EQ(VELK_KIND_SUBSCRIBED, m_h->kind);
}

TEST_F(Subscription, ForcedRefreshReadsALongNamedDirectoryAgain) {
    // A name longer than the 31 characters the handle's `dir` keeps.
    std::string name = blade() + "/" + std::string(40, 'x');
    ASSERT_EQ(0, mkdir(blade().c_str(), 0755));
    ASSERT_EQ(0, mkdir(name.c_str(), 0755));
    ASSERT_EQ(0, velk_subscribe(&m_h, name.c_str()));
    // The handle keeps only the first 31 characters of the path.
    EXPECT_EQ(name.substr(0, 31), m_h->dir);
    EXPECT_EQ(0u, m_h->children.c);
    ASSERT_TRUE(publishKeyed("late", "blade", "ports", 20, {{"eth0", 4}}));
    // The segment is published elsewhere and then moved in, so it appears in the directory only
    // after the subscription was made.
    ASSERT_EQ(0, rename((blade() + "/late").c_str(), (name + "/late").c_str()));
    // A forced refresh finds the moved file, so it reopens the directory by its whole name rather
    // than by the 31 characters kept.
    velk_refresh(m_h, 1);
    EXPECT_EQ(1u, m_h->children.c);
    EXPECT_EQ((Keyed{{"eth0", 4}}), keyedRows(m_h, "ports"));
}

TEST_F(Subscription, ASegmentPublishedInTheTickOfTheScanIsSeenWhileTheScanMayHaveMissedIt) {
    // Each case publishes one more segment after subscribing and then puts
    // the directory's change time back where the scan saw it, as a publish
    // within the clock tick of the scan leaves it; `after` places the scan
    // that many seconds after that stamp (negative: as the scan recorded it).
    const struct {
        const char* what;
        int after;
        bool seen;
    } cases[] = {
        {"as scanned, just before the publish", -1, true},
        {"in the stamp's tick", 0, true},
        {"within a coarse stamp", 1, true},
        {"once any stamp has moved on", 2, false},
        {"an hour after the stamp", 3600, false},
    };
    // eth0 is 1 in every segment, so its sum counts the segments read.
    ASSERT_TRUE(publishKeyed("seg_0", "blade", "ports", 20, {{"eth0", 1}}));
    uint32_t segments = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh subscription, so it begins with every segment published so
        // far.
        velk_dealloc(m_h);
        m_h = nullptr;
        ASSERT_EQ(0, velk_subscribe(&m_h, "blade"));
        ASSERT_EQ(segments, m_h->children.c);
        std::string seg = "seg_" + std::to_string(segments++);
        ASSERT_TRUE(publishKeyed(seg.c_str(), "blade", "ports", 20, {{"eth0", 1}}));
        struct stat st;
        ASSERT_EQ(0, stat(blade().c_str(), &st));
        // The change time is set to the directory's own, taken after the publish, as though the
        // scan had seen it.
        m_h->dir_ctime = st.st_ctim;
        // A negative `after` leaves dir_read as the subscription set it.
        if (c.after >= 0) {
            m_h->dir_read = timespec{st.st_ctim.tv_sec + c.after, st.st_ctim.tv_nsec};
        }
        // segments already counts the new segment. For example, the first case subscribes with 1,
        // publishes seg_1, and expects 2 when it is seen and 1 when it is not.
        uint32_t expected = c.seen ? segments : segments - 1;
        EXPECT_EQ(expected, keyedRows(m_h, "ports")["eth0"]);
        EXPECT_EQ(expected, m_h->children.c);
    }
}

// An 8-byte row of a key "id" and a summed "v"; it is registered with a row size of 4032, so each
// slab takes one row.
__VELKCOL const kGrowCols[] = {
    {"id", 4, 0, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"v", 4, 4, VELK_TYPE_UINT, VELK_RULE_SUM},
};

// Rows ids from..to-1 of a table of one row per slab, v = 3 * id.
bool addGrowRows(__VELK* h, __VELKTABLE* t, uint32_t from, uint32_t to) {
    for (uint32_t id = from; id < to; ++id) {
        __VELKROW* row = nullptr;
        void* at = nullptr;
        // A null column name gives the start of the row's data, where id and v are written
        // together.
        if (velk_row_create(h, t, &row) != 0 || velk_row_field(row, nullptr, &at) != 0) {
            return false;
        }
        uint32_t v[2] = {id, 3 * id};
        memcpy(at, v, sizeof v);
        velk_row_preserve(row);
        velk_row_drop(row);
    }
    return true;
}

TEST_F(Subscription, ReaderFindsTheRowsOfAWriterThatGrewPastItsFirstStep) {
    __VELK* w = nullptr;
    __VELKTABLE* t = nullptr;
    // The first step publishes 10 rows; the second, run by next(), adds ids 10..599, which grow
    // the file past its first step.
    WriterProcess writer({[&] {
                              return velk_create(&w, "grow") == 0 &&
                                     velk_table_register(w, &t, "big", kGrowCols, 2, 4032) == 0 &&
                                     addGrowRows(w, t, 0, 10) && velk_publish(w, "blade") == 0;
                          },
                          [&] { return addGrowRows(w, t, 10, 600); }});
    ASSERT_TRUE(writer.ok());
    ASSERT_EQ(0, velk_subscribe(&m_h, "blade"));
    ASSERT_EQ(1u, m_h->children.c);
    // Scanned long after the publish: the queries read the file the handle
    // holds, and only its growth is new.
    m_h->dir_read.tv_sec = m_h->dir_ctime.tv_sec + 3600;
    __VELK* file = static_cast<__VELK*>(m_h->children.p[0]);
    // The handle has mapped only the first step's slabs.
    EXPECT_EQ(VelkTest::kStep / VelkTest::kSlab, file->slabs.c);
    int n = 0;
    ASSERT_EQ(0, velk_query(m_h, "big", 0, nullptr, nullptr, nullptr, &n));
    EXPECT_EQ(10, n);

    ASSERT_TRUE(writer.next());
    // The writer's growth doubles the file to two steps.
    EXPECT_EQ(2 * VelkTest::kStep, VelkTest::fileSize(blade() + "/grow"));
    uint32_t id = 599;
    char const* names[] = {"id"};
    void const* values[] = {&id};
    __VELKROW* row = nullptr;
    // Key 599 lies in the growth, and its v is 3 * 599 = 1797.
    ASSERT_EQ(0, velk_query_rollup(m_h, "big", 1, names, values, &row));
    EXPECT_EQ(1797u, velk_row_field_unsigned(row, "v"));
    velk_row_drop(row);
    ASSERT_EQ(0, velk_query(m_h, "big", 0, nullptr, nullptr, nullptr, &n));
    EXPECT_EQ(600, n);
    // The query has mapped the new slabs into the handle's file.
    EXPECT_EQ(2 * VelkTest::kStep / VelkTest::kSlab, file->slabs.c);
}

TEST_F(Subscription, EntriesThatAreNoSegmentFilesAreLeftOutAndTheOddOneReported) {
    ASSERT_TRUE(publishKeyed("good", "blade", "ports", 20, {{"eth0", 1}}));
    VelkTest::SegBytes good(blade() + "/good");
    // A copy of a good segment under a dot name, a subdirectory, an empty file and a FIFO are
    // passed over without a message; only "odd", 5000 zero bytes, is reported.
    VelkTest::writeBytes(blade() + "/.hidden", good.bytes());
    ASSERT_EQ(0, mkdir((blade() + "/sub").c_str(), 0755));
    VelkTest::writeBytes(blade() + "/empty", {});
    VelkTest::writeBytes(blade() + "/odd", std::vector<unsigned char>(5000, 0));
    // Opening a FIFO to read would wait for a writer that never comes.
    ASSERT_EQ(0, mkfifo((blade() + "/fifo").c_str(), 0644));

    testing::internal::CaptureStderr();
    ASSERT_EQ(0, velk_subscribe(&m_h, "blade"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1u, m_h->children.c);
    EXPECT_EQ((Keyed{{"eth0", 1}}), keyedRows(m_h, "ports"));
    // The size check gives the file-level reason, and velk_subscribe then names the path with the
    // text for EINVAL.
    EXPECT_NE(std::string::npos, err.find("velk_subscribe_file: segment is not an even number of slabs\n"))
        << err;
    EXPECT_NE(std::string::npos, err.find("velk_subscribe: " + blade() + "/odd: Invalid argument\n")) << err;
    for (char const* quiet : {"/.hidden", "/sub", "/empty", "/fifo"}) {
        EXPECT_EQ(std::string::npos, err.find(blade() + quiet)) << err;
    }

    // A marker value shows that a failing velk_read leaves its out argument as it was.
    __VELK* r = reinterpret_cast<__VELK*>(0x1);
    testing::internal::CaptureStderr();
    // A directory is refused as not a regular file.
    EXPECT_EQ(-1, velk_read(&r, blade().c_str()));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("velk_read: " + blade() + ": not a regular file\n")) << err;
    EXPECT_EQ(reinterpret_cast<__VELK*>(0x1), r);

    // An empty directory, and one that is not there.
    ASSERT_EQ(0, mkdir((base() + "/none").c_str(), 0755));
    __VELK* empty = nullptr;
    // An empty directory subscribes with no children, and a query of any table there returns 0
    // rows.
    ASSERT_EQ(0, velk_subscribe(&empty, "none"));
    EXPECT_EQ(0u, empty->children.c);
    int n = -1;
    EXPECT_EQ(0, velk_query(empty, "ports", 0, nullptr, nullptr, nullptr, &n));
    EXPECT_EQ(0, n);
    velk_dealloc(empty);
    // A missing directory fails and sets the out handle to null.
    EXPECT_EQ(-1, velk_subscribe(&empty, "missing"));
    EXPECT_EQ(nullptr, empty);
}

TEST_F(Subscription, UnionOfHandlesReadBeforeQueriesTheirFiles) {
    ASSERT_TRUE(publishKeyed("seg_a", "blade", "ports", 20, {{"eth0", 1}}));
    ASSERT_TRUE(publishKeyed("seg_b", "blade", "ports", 20, {{"eth0", 2}, {"eth1", 3}}));
    __VELK* read[2] = {nullptr, nullptr};
    ASSERT_EQ(0, velk_read(&read[0], (blade() + "/seg_a").c_str()));
    ASSERT_EQ(0, velk_read(&read[1], (blade() + "/seg_b").c_str()));
    // The union adds the two read handles' rows per key: eth0 is 1 + 2, and eth1 is 3.
    ASSERT_EQ(0, velk_union(&m_h, read, 2));
    EXPECT_EQ(VELK_KIND_UNION, m_h->kind);
    EXPECT_EQ((Keyed{{"eth0", 3}, {"eth1", 3}}), keyedRows(m_h, "ports"));
}

// One file read with velk_read: its own table of two key columns.
class Query : public VelkTest::VelkDir {
protected:
    // Writes a file of four rows, then reads it back with velk_read.
    void SetUp() override {
        VelkDir::SetUp();
        // 24-byte rows: a 16-byte text name and a 1-byte unit as keys, then a 4-byte signed peak
        // at offset 20 that keeps the largest value; bytes 17..19 are not used.
        __VELKCOL const cols[] = {
            {"name", 16, 0, VELK_TYPE_TEXT, VELK_RULE_KEY},
            {"unit", 1, 16, VELK_TYPE_UINT, VELK_RULE_KEY},
            {"peak", 4, 20, VELK_TYPE_INT, VELK_RULE_MAX},
        };
        struct {
            char const* name;
            uint8_t unit;
            int32_t peak;
        } const rows[] = {{"cpu", 1, 30}, {"cpu", 2, 75}, {"cpu", 3, -5}, {"fan", 1, 12}};
        __VELK* w = nullptr;
        __VELKTABLE* t = nullptr;
        ASSERT_EQ(0, velk_create(&w, "temps"));
        ASSERT_EQ(0, velk_table_register(w, &t, "temps", cols, 3, 24));
        for (auto const& r : rows) {
            __VELKROW* row = nullptr;
            void* at = nullptr;
            ASSERT_EQ(0, velk_row_create(w, t, &row));
            ASSERT_EQ(0, velk_row_field(row, nullptr, &at));
            unsigned char* p = static_cast<unsigned char*>(at);
            // strncpy pads the name with zero bytes up to its 16.
            strncpy(reinterpret_cast<char*>(p), r.name, 16);
            p[16] = r.unit;
            memcpy(p + 20, &r.peak, 4);
            velk_row_preserve(row);
            velk_row_drop(row);
        }
        // The writer is freed before reading, and the file it made is read from the private
        // directory.
        velk_dealloc(w);
        ASSERT_EQ(0, velk_read(&m_h, privateFile("temps").c_str()));
    }
    void TearDown() override {
        velk_dealloc(m_h);
        VelkDir::TearDown();
    }

    __VELK* m_h = nullptr;
};

TEST_F(Query, MatchColumnsSelectRows) {
    EXPECT_EQ(VELK_KIND_READ, m_h->kind);
    ASSERT_EQ(1u, m_h->children.c);
    EXPECT_EQ(VELK_KIND_FILE, static_cast<__VELK*>(m_h->children.p[0])->kind);
    uint8_t two = 2;
    // Key columns select by equality: "cpux" doesn't match "cpu", and an unknown column name
    // selects nothing without failing. The last case, with a non-key column and a repeated name,
    // fails with EINVAL and no rows.
    struct Case {
        std::vector<char const*> names;
        std::vector<void const*> values;
        int rc, rows;
    } const cases[] = {
        {{}, {}, 0, 4},
        {{"name"}, {"cpu"}, 0, 3},
        {{"name", "unit"}, {"cpu", &two}, 0, 1},
        {{"unit", "name"}, {&two, "fan"}, 0, 0},
        {{"name"}, {"cpux"}, 0, 0},
        {{"nosuch"}, {"cpu"}, 0, 0},
        {{"name", "unit", "peak", "name"}, {"cpu", &two, &two, "cpu"}, -1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.names.size() > 0 ? c.names[0] : "none");
        // The free(rows) below needs the query to replace the 0x1 marker in every case, including
        // the failing ones.
        __VELKROW** rows = reinterpret_cast<__VELKROW**>(0x1);
        int n = -1;
        errno = 0;
        EXPECT_EQ(c.rc, velk_query(m_h, "temps", static_cast<int>(c.names.size()), c.names.data(),
                                   c.values.data(), &rows, &n));
        EXPECT_EQ(c.rows, n);
        if (c.rc != 0) {
            EXPECT_EQ(EINVAL, errno);
        }
        for (int i = 0; i < n; ++i) {
            velk_row_drop(rows[i]);
        }
        free(rows);
    }
    int n = -1;
    // An unknown table is not an error: it gives 0 rows, and a null rows pointer is accepted when
    // only the count is wanted.
    EXPECT_EQ(0, velk_query(m_h, "nosuch", 0, nullptr, nullptr, nullptr, &n));
    EXPECT_EQ(0, n);
}

TEST_F(Query, RollupToOneRowTakesTheLargestOfAMaxColumn) {
    char const* names[] = {"name"};
    void const* cpu[] = {"cpu"};
    void const* fan[] = {"fan"};
    void const* none[] = {"psu"};
    __VELKROW* row = nullptr;
    // The three cpu rows have peaks 30, 75 and -5, and the max rule keeps 75.
    ASSERT_EQ(0, velk_query_rollup(m_h, "temps", 1, names, cpu, &row));
    EXPECT_EQ(75, velk_row_field_signed(row, "peak"));
    // A row of the union's own memory, not of the file.
    EXPECT_NE(VELK_PSEUDO_ROWID, row->rowid);
    EXPECT_EQ(m_h, row->table->stat);
    velk_row_drop(row);

    ASSERT_EQ(0, velk_query_rollup(m_h, "temps", 1, names, fan, &row));
    EXPECT_EQ(12, velk_row_field_signed(row, "peak"));
    // fan has one row, which comes back as the file's own row rather than a copy.
    EXPECT_EQ(m_h->children.p[0], row->table->stat);
    // A row of the mapped file is not written to.
    errno = 0;
    // Merging into that row is refused with EINVAL.
    EXPECT_EQ(-1, velk_merge_row(row, row));
    EXPECT_EQ(EINVAL, errno);
    velk_row_drop(row);

    // There is no row for psu, so the call returns -1 and sets the out row to null.
    EXPECT_EQ(-1, velk_query_rollup(m_h, "temps", 1, names, none, &row));
    EXPECT_EQ(nullptr, row);
}

TEST_F(Query, RowsOfOneKeyRollUpInTheOrderKeysFirstAppear) {
    __VELKROW** rows = nullptr;
    int n = 0;
    char const* names[] = {"unit"};
    uint8_t one = 1;
    void const* values[] = {&one};
    // unit 1 selects cpu and fan; the rows come in the order their keys first occur in the file.
    ASSERT_EQ(0, velk_query(m_h, "temps", 1, names, values, &rows, &n));
    ASSERT_EQ(2, n);
    void* name = nullptr;
    ASSERT_EQ(0, velk_row_field(rows[0], "name", &name));
    EXPECT_STREQ("cpu", static_cast<char*>(name));
    ASSERT_EQ(0, velk_row_field(rows[1], "name", &name));
    EXPECT_STREQ("fan", static_cast<char*>(name));
    // Pseudo rows: copies in process memory.
    EXPECT_EQ(VELK_PSEUDO_ROWID, rows[0]->rowid);
    for (int i = 0; i < n; ++i) {
        velk_row_drop(rows[i]);
    }
    free(rows);
}

// Rows of tables of the tests' own, in process memory.
class MergeRow : public ::testing::Test {
protected:
    // A handle with no name, whose tables live only in process memory.
    void SetUp() override { ASSERT_EQ(0, velk_create(&m_h, nullptr)); }
    void TearDown() override {
        // Every row made through row() is dropped before the handle is destroyed.
        for (__VELKROW* r : m_rows) {
            velk_row_drop(r);
        }
        velk_destroy(m_h);
    }
    __VELKTABLE* table(char const* name, std::vector<__VELKCOL> const& cols, uint32_t rowsize) {
        __VELKTABLE* t = nullptr;
        EXPECT_EQ(
            0, velk_table_register(m_h, &t, name, cols.data(), static_cast<uint32_t>(cols.size()), rowsize));
        return t;
    }
    // A pseudo row is zeroed to the full row size and then given the leading bytes, so any bytes
    // not listed stay zero.
    __VELKROW* row(__VELKTABLE* t, std::vector<unsigned char> const& bytes) {
        __VELKROW* r = nullptr;
        EXPECT_EQ(0, velk_pseudo_row_create(t, &r));
        memset(r->data, 0, t->rowsize);
        memcpy(r->data, bytes.data(), bytes.size());
        m_rows.push_back(r);
        return r;
    }

    __VELK* m_h = nullptr;
    std::vector<__VELKROW*> m_rows;
};

// Values are little-endian bytes. "sum wraps" is 0xFF + 2 = 0x101, cut to 0x01; "sum of signed" is
// -2 + 5 = 3; the 8-byte sum 1 + 255 = 256 carries into the second byte. 0xFFFFFFFF is the largest
// unsigned value but -1 as signed, so the two min cases differ. Text compares byte by byte, and a
// key column keeps dst.
TEST_F(MergeRow, EachRuleByTypeAndSize) {
    struct Case {
        char const* what;
        uint32_t type, rule, size;
        std::vector<unsigned char> dst, src, want;
    } const cases[] = {
        // clang-format off
        {"or", VELK_TYPE_BITS, VELK_RULE_OR, 2, {0x01, 0x80}, {0x10, 0x01}, {0x11, 0x81}},
        {"sum wraps", VELK_TYPE_UINT, VELK_RULE_SUM, 1, {0xFF}, {0x02}, {0x01}},
        {"sum of signed", VELK_TYPE_INT, VELK_RULE_SUM, 2, {0xFE, 0xFF}, {0x05, 0x00}, {0x03, 0x00}},
        {"sum of 8 bytes", VELK_TYPE_UINT, VELK_RULE_SUM, 8,
         {1, 0, 0, 0, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"min unsigned", VELK_TYPE_UINT, VELK_RULE_MIN, 4,
         {5, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, {5, 0, 0, 0}},
        {"min signed", VELK_TYPE_INT, VELK_RULE_MIN, 4,
         {5, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"max signed", VELK_TYPE_INT, VELK_RULE_MAX, 1, {0x80}, {0x7F}, {0x7F}},
        {"max unsigned", VELK_TYPE_UINT, VELK_RULE_MAX, 8,
         {0, 0, 0, 0, 0, 0, 0, 0x80}, {0xFF, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"min of text bytes", VELK_TYPE_TEXT, VELK_RULE_MIN, 3,
         {'a', 'b', 'c'}, {'a', 'b', 'b'}, {'a', 'b', 'b'}},
        {"max of text bytes", VELK_TYPE_TEXT, VELK_RULE_MAX, 3,
         {'a', 'b', 'c'}, {'a', 'b', 'b'}, {'a', 'b', 'c'}},
        {"key stays", VELK_TYPE_UINT, VELK_RULE_KEY, 1, {1}, {2}, {1}},
        // clang-format on
    };
    int i = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case registers its own table in the one handle, so the names have to differ.
        std::string name = "rule" + std::to_string(i++);
        __VELKTABLE* t = table(name.c_str(), {{"c", c.size, 0, c.type, c.rule}}, 8);
        __VELKROW* dst = row(t, c.dst);
        EXPECT_EQ(0, velk_merge_row(dst, row(t, c.src)));
        EXPECT_EQ(c.want, std::vector<unsigned char>(dst->data, dst->data + c.size));
    }
}

TEST_F(MergeRow, UnsupportedSizeIsReportedAndTheOtherColumnsMerged) {
    __VELKTABLE* t = table("t",
                           {{"k", 1, 0, VELK_TYPE_UINT, VELK_RULE_KEY},
                            {"c", 3, 1, VELK_TYPE_UINT, VELK_RULE_SUM},
                            {"n", 4, 4, VELK_TYPE_UINT, VELK_RULE_SUM},
                            {"lo", 3, 8, VELK_TYPE_INT, VELK_RULE_MIN},
                            {"hi", 2, 12, VELK_TYPE_UINT, VELK_RULE_MAX}},
                           16);
    __VELKROW* dst = row(t, {7, 1, 1, 1, 10, 0, 0, 0, 5, 5, 5, 0, 1, 0});
    __VELKROW* src = row(t, {9, 2, 2, 2, 20, 0, 0, 0, 1, 1, 1, 0, 9, 0});
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_EQ(-1, velk_merge_row(dst, src));
    EXPECT_EQ(EINVAL, errno);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_search(
        err,
        std::regex(
            "velk_merge_row\\([0-9]+\\): unsupported size 3 for column `c' in table `t' with sum rule\n")))
        << err;
    EXPECT_TRUE(std::regex_search(
        err,
        std::regex(
            "velk_merge_row\\([0-9]+\\): unsupported size 3 for column `lo' in table `t' with min rule\n")))
        << err;
    // The size-3 columns are reported and left as they were, while n sums to 10 + 20 = 30, hi
    // takes max(1, 9) = 9 and the key k stays 7.
    EXPECT_EQ(std::vector<unsigned char>({7, 1, 1, 1, 30, 0, 0, 0, 5, 5, 5, 0, 9, 0}),
              std::vector<unsigned char>(dst->data, dst->data + 14));
    // A null destination is refused.
    EXPECT_EQ(-1, velk_merge_row(nullptr, src));
}

TEST_F(MergeRow, KeyOrderByColumnType) {
    struct Case {
        char const* what;
        uint32_t type, size;
        std::vector<unsigned char> a, b;
        int sign;
    } const cases[] = {
        // clang-format off
        {"unsigned 4", VELK_TYPE_UINT, 4, {0, 0, 0, 0x80}, {1, 0, 0, 0}, 1},
        {"unsigned 8", VELK_TYPE_UINT, 8, {0, 0, 0, 0, 0, 0, 0, 0x80}, {1, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"signed 2", VELK_TYPE_INT, 2, {0xFF, 0xFF}, {1, 0}, -1},
        {"signed 8", VELK_TYPE_INT, 8, {0, 0, 0, 0, 0, 0, 0, 0x80}, {1, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"signed 8, high words equal", VELK_TYPE_INT, 8, {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
        {"integer of 3 bytes: equal", VELK_TYPE_UINT, 3, {1, 2, 3}, {3, 2, 1}, 0},
        {"text up to its last byte", VELK_TYPE_TEXT, 4, {'a', 'b', 'c', 'x'}, {'a', 'b', 'c', 'y'}, 0},
        {"text", VELK_TYPE_TEXT, 4, {'a', 'b', 0, 0}, {'a', 'c', 0, 0}, -1},
        {"dotted bytes", VELK_TYPE_DOTTED, 4, {10, 0, 0, 2}, {10, 0, 0, 1}, 1},
        // clang-format on
    };
    int i = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "order" + std::to_string(i++);
        __VELKTABLE* t =
            table(name.c_str(),
                  {{"k", c.size, 0, c.type, VELK_RULE_KEY}, {"v", 1, 8, VELK_TYPE_UINT, VELK_RULE_SUM}}, 16);
        __VELKROW* a = row(t, c.a);
        __VELKROW* b = row(t, c.b);
        EXPECT_EQ(c.sign, velk_row_compare(a, b));
        // Swapping the rows has to flip the sign.
        EXPECT_EQ(-c.sign, velk_row_compare(b, a));
    }
    // Without key columns every row is equal.
    __VELKTABLE* keyless = table("keyless", {{"v", 4, 0, VELK_TYPE_UINT, VELK_RULE_SUM}}, 4);
    EXPECT_EQ(0, velk_row_compare(row(keyless, {1}), row(keyless, {2})));
}

TEST(RollupTree, NodesComeSixtyTwoToAnAllocationAndWalkInKeyOrder) {
    __VELK* h = nullptr;
    ASSERT_EQ(0, velk_create(&h, nullptr));
    __VELKCOL const cols[] = {{"k", 4, 0, VELK_TYPE_INT, VELK_RULE_KEY}};
    __VELKTABLE* t = nullptr;
    ASSERT_EQ(0, velk_table_register(h, &t, "keys", cols, 1, 4));
    velk_tree* tree = velk_tree_new(t);
    std::vector<__VELKROW*> rows;
    // Keys in an order that makes a plain search tree a list.
    for (int32_t k = 1000; k > 1000 - 63; --k) {
        __VELKROW* r = nullptr;
        ASSERT_EQ(0, velk_pseudo_row_create(t, &r));
        memcpy(r->data, &k, 4);
        rows.push_back(r);
        int inserted = 0;
        EXPECT_EQ(r, velk_tree_insert(tree, r, &inserted));
        EXPECT_EQ(1, inserted);
        // 62 nodes fit in one block, so the 63rd insert takes a second block.
        EXPECT_EQ(rows.size() <= 62 ? 1u : 2u, velk_tree_blocks(tree));
    }
    int inserted = 1;
    // Inserting a row already present returns that row and sets inserted to 0; rows[5] has key
    // 995.
    EXPECT_EQ(rows[5], velk_tree_insert(tree, rows[5], &inserted));
    EXPECT_EQ(0, inserted);
    std::vector<int32_t> walked;
    velk_tree_walk(
        tree,
        [](void* arg, __VELKROW* r) {
            int32_t k;
            memcpy(&k, r->data, 4);
            static_cast<std::vector<int32_t>*>(arg)->push_back(k);
        },
        &walked);
    ASSERT_EQ(63u, walked.size());
    for (size_t i = 0; i < walked.size(); ++i) {
        // The walk runs in ascending key order, from 938, the last key inserted, up to 1000.
        EXPECT_EQ(938 + static_cast<int32_t>(i), walked[i]);
    }
    velk_tree_free(tree);
    for (__VELKROW* r : rows) {
        velk_row_drop(r);
    }
    velk_destroy(h);
}

}  // namespace
