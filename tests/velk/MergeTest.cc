// Merged segments: one row per key, in key order along each table's slab
// list, labelled with the segments merged; queries on them bisect; a merge
// that fails leaves nothing.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "NetNs.h"
#include "VelkFiles.h"
#include "stats/velk.h"
#include "stats/velk_internal.h"

namespace {

using VelkTest::Keyed;
using VelkTest::keyedRows;
using VelkTest::SegBytes;
using VelkTest::WriterProcess;

// Two 4-byte unsigned columns make an 8-byte row: "id" at offset 0 is the key, and "n" at offset 4
// is summed when rows of one id meet.
__VELKCOL const kFlowCols[] = {
    {"id", 4, 0, VELK_TYPE_UINT, VELK_RULE_KEY},
    {"n", 4, 4, VELK_TYPE_UINT, VELK_RULE_SUM},
};

// A source segment: keyed "ports" rows, "flows" ids from..to-1 each of n,
// a table named with "/" and one without rows.
bool publishMergeSource(char const* name, Keyed const& ports, uint32_t from, uint32_t to, uint32_t n) {
    __VELK* h = nullptr;
    __VELKTABLE* flows = nullptr;
    __VELKTABLE* slash = nullptr;
    // "idle" is registered without keeping its table, so it never gets rows and the merge has to
    // leave it out.
    if (velk_create(&h, name) != 0 || velk_table_register(h, &flows, "flows", kFlowCols, 2, 8) != 0 ||
        velk_table_register(h, &slash, "per/port", kFlowCols, 2, 8) != 0 ||
        velk_table_register(h, nullptr, "idle", kFlowCols, 2, 8) != 0) {
        return false;
    }
    __VELKTABLE* t = nullptr;
    if (velk_table_register(h, &t, "ports", VelkTest::kKeyedCols, 2, 20) != 0 ||
        !VelkTest::addKeyed(h, t, ports)) {
        return false;
    }
    // Each id gets one row in "flows" and one in "per/port", so both tables hold the same ids and
    // counts.
    for (uint32_t id = from; id < to; ++id) {
        for (__VELKTABLE* into : {flows, slash}) {
            __VELKROW* row = nullptr;
            if (velk_row_create(h, into, &row) != 0) {
                return false;
            }
            uint32_t v[2] = {id, n};
            memcpy(row->data, v, sizeof v);
            velk_row_preserve(row);
            velk_row_drop(row);
        }
    }
    return velk_publish(h, "blade") == 0;
}

// Names in dir that don't start with '.', which drops ".", ".." and hidden entries; a directory
// that can't be opened gives an empty list, which the tests read as nothing left behind.
std::vector<std::string> entries(std::string const& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                out.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    return out;
}

class Merge : public VelkTest::VelkDir {
protected:
    void SetUp() override {
        VelkDir::SetUp();
        // seg_a holds ids 0..199 with n 1 and seg_b ids 100..299 with n 2, so ids 100..199 are in
        // both; eth0 is in both as well, at 1 and 10.
        m_a.reset(new WriterProcess({[] {
            return publishMergeSource("seg_a", {{"eth0", 1}, {"eth1", 2}}, 0, 200, 1);
        }}));
        m_b.reset(new WriterProcess({[] {
            return publishMergeSource("seg_b", {{"eth0", 10}, {"eth2", 5}}, 100, 300, 2);
        }}));
        ASSERT_TRUE(m_a->ok());
        ASSERT_TRUE(m_b->ok());
        // The merge reads through this subscription to "blade" and writes into out(), which has to
        // exist first.
        ASSERT_EQ(0, velk_subscribe(&m_h, "blade"));
        ASSERT_EQ(0, mkdir(out().c_str(), 0755));
    }
    void TearDown() override {
        velk_dealloc(m_h);
        m_a.reset();
        m_b.reset();
        VelkDir::TearDown();
    }
    std::string out() const { return base() + "/out"; }

    std::unique_ptr<WriterProcess> m_a, m_b;
    __VELK* m_h = nullptr;
};

TEST_F(Merge, OutputHoldsOneRowPerKeyInKeyOrderUnderTheSourcesLabels) {
    std::string path = out() + "/merged";
    ASSERT_EQ(0, velk_merge(m_h, path.c_str(), 0));
    // No file of the merge remains in the private directory once the merge has succeeded.
    EXPECT_TRUE(entries(base() + "/private").empty());

    __VELK* r = nullptr;
    ASSERT_EQ(0, velk_read(&r, path.c_str()));
    // The handle velk_read returns has the merged file as its first child; the table checks below
    // read that child directly.
    __VELK* file = static_cast<__VELK*>(r->children.p[0]);
    EXPECT_EQ((Keyed{{"eth0", 11}, {"eth1", 2}, {"eth2", 5}}), keyedRows(r, "ports"));
    EXPECT_EQ(1, velk_is_table_sorted(r, "ports"));
    EXPECT_EQ(1, velk_is_table_sorted(r, "flows"));
    EXPECT_EQ(1, velk_get8(velk_table(file, "flows")->td + VELK_TD_SORTED));
    // The meta tables are the output's own; tables without rows, and those
    // named with "/" unless asked for, are not there.
    EXPECT_EQ(6u, file->tables.c);
    EXPECT_EQ(nullptr, velk_table(file, "idle"));
    EXPECT_EQ(nullptr, velk_table(file, "per/port"));

    // Rows in key order along the slab list, as another process reads them.
    SegBytes f(path);
    uint16_t flows = velk_table(file, "flows")->tableid;
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    // Walks the table's slab list from its root; each slab has a 64-byte header and then 63 slots
    // of 64 bytes, and bit s of the in-use mask is set when slot s holds a row.
    for (uint32_t n : f.slabsOf(f.root(flows))) {
        for (uint32_t s = 0; s < 63; ++s) {
            if (f.inuse(n) >> s & 1) {
                // Slot s starts 64 + 64 * s bytes into the slab, with id at 0 and n at 4; for
                // example, slot 2 starts at 192.
                size_t at = SegBytes::slab(n) + 64 + s * 64;
                seen.emplace_back(f.u32(at), f.u32(at + 4));
            }
        }
    }
    ASSERT_EQ(300u, seen.size());
    for (uint32_t id = 0; id < 300; ++id) {
        EXPECT_EQ(id, seen[id].first);
        // Ids 0..99 come only from seg_a (1), ids 100..199 from both (1 + 2 = 3), and ids 200..299
        // only from seg_b (2).
        EXPECT_EQ(id < 100 ? 1u : id < 200 ? 3u : 2u, seen[id].second) << id;
    }

    // Its own label first, then one per source with the source's times.
    std::vector<size_t> labels;
    // Label rows are read from table 3, whose slots are 128 bytes, so 31 of them fit after the
    // 64-byte header.
    for (uint32_t n : f.slabsOf(f.root(3))) {
        for (uint32_t s = 0; s < 31; ++s) {
            if (f.inuse(n) >> s & 1) {
                labels.push_back(SegBytes::slab(n) + 64 + s * 128);
            }
        }
    }
    ASSERT_EQ(3u, labels.size());
    // A label is an 8-byte prefix, then the segment's name from offset 8, text at 57 and a word at
    // 83.
    EXPECT_EQ("+- ", f.text(labels[0], 8));
    EXPECT_EQ("merged", f.text(labels[0] + 8, 49));
    std::set<std::string> sources;
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ("|  +- ", f.text(labels[i], 8));
        std::string name = f.text(labels[i] + 8, 49);
        sources.insert(name);
        SegBytes src(base() + "/blade/" + name);
        // Row 0x200 of a source is its own label; its text at 57 and word at 83 are what the
        // merged label for that source carries.
        size_t own = src.row(0x200);
        EXPECT_EQ(src.text(own + 57, 26), f.text(labels[i] + 57, 26));
        EXPECT_EQ(src.u32(own + 83), f.u32(labels[i] + 83));
    }
    EXPECT_EQ((std::set<std::string>{"seg_a", "seg_b"}), sources);

    // A full-key query bisects: a slab's first or last row without a scan,
    // any other row by scanning the one slab that holds it; it finds what
    // a scan of the sources finds.
    struct Probe {
        uint32_t id;
        uint32_t scanned;
    } const probes[] = {{0, 0}, {62, 0}, {63, 0}, {150, 1}, {299, 0}, {300, 0}, {100000, 0}};
    char const* names[] = {"id"};
    for (Probe const& p : probes) {
        SCOPED_TRACE(p.id);
        void const* values[] = {&p.id};
        __VELKROW* row = nullptr;
        velk_test_slabs_scanned();
        int rc = velk_query_rollup(r, "flows", 1, names, values, &row);
        EXPECT_EQ(p.scanned, velk_test_slabs_scanned());
        __VELKROW* scanned = nullptr;
        // The same query on the subscription scans the two sources; the merged file has to agree
        // on the return code and on n.
        int expect = velk_query_rollup(m_h, "flows", 1, names, values, &scanned);
        EXPECT_EQ(expect, rc);
        if (rc == 0 && expect == 0) {
            EXPECT_EQ(velk_row_field_unsigned(scanned, "n"), velk_row_field_unsigned(row, "n"));
        }
        for (__VELKROW* x : {row, scanned}) {
            if (x != nullptr) {
                velk_row_drop(x);
            }
        }
    }
    velk_dealloc(r);

    // Tables named with "/" when asked for.
    std::string slashed = out() + "/slashed";
    // A last argument of 1 asks for tables named with "/", and "per/port" then holds all 300 ids.
    ASSERT_EQ(0, velk_merge(m_h, slashed.c_str(), 1));
    ASSERT_EQ(0, velk_read(&r, slashed.c_str()));
    int n = 0;
    EXPECT_EQ(0, velk_query(r, "per/port", 0, nullptr, nullptr, nullptr, &n));
    EXPECT_EQ(300, n);
    velk_dealloc(r);
}

TEST_F(Merge, FailedMergesLeaveNothing) {
    // An upper-case name and an empty name fail with EINVAL, and a missing parent directory fails
    // with ENOENT; after each, out() and the private directory stay empty.
    struct Case {
        std::string path;
        int err;
    } const cases[] = {
        {out() + "/Merged", EINVAL},
        {out() + "/", EINVAL},
        {out() + "/missing/merged", ENOENT},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        // errno is cleared so that a value left from an earlier call can't satisfy the check.
        errno = 0;
        EXPECT_EQ(-1, velk_merge(m_h, c.path.c_str(), 0));
        EXPECT_EQ(c.err, errno);
        EXPECT_TRUE(entries(out()).empty());
        EXPECT_TRUE(entries(base() + "/private").empty());
    }
}

TEST_F(Merge, RenameAcrossFileSystemsFailsAndLeavesNothing) {
    HAL_RUN_ISOLATED([&]() -> std::string {
        // out() is put on a file system apart from the private directory; a non-empty result is
        // the reason to skip when that can't be done.
        std::string skip = HalTest::privateTmpfs(out(), "1m");
        if (!skip.empty()) {
            return skip;
        }
        errno = 0;
        // The merge has to fail at its final rename with EXDEV and leave no file in either place.
        HAL_NS_CHECK(velk_merge(m_h, (out() + "/merged").c_str(), 0) == -1);
        HAL_NS_CHECK(errno == EXDEV);
        HAL_NS_CHECK(entries(out()).empty());
        HAL_NS_CHECK(entries(base() + "/private").empty());
        return std::string();
    });
}

}  // namespace
