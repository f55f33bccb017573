// Segment files: names, the bytes a new segment holds, growth, publication,
// removal, and what another process sees of them.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "NetNs.h"
#include "TestFiles.h"
#include "VelkFiles.h"
#include "stats/velk.h"
#include "stats/velk_internal.h"

namespace {

using VelkTest::SegBytes;
using VelkTest::VelkDir;

// Checks segment files under a per-test base directory: which names velk_create accepts, the exact
// bytes of a new segment's meta tables, growth in 4096-byte slabs within 2 MiB steps, moving a
// file out of "private" by publishing it and removing it by unlinking, and what a second process
// or a file-only reader handle sees of a writer's file. Most tests create a segment with
// velk_create, act on it, and then inspect the file through SegBytes, stat or a raw mmap; failure
// paths are reached through the library's test switches, a blocking plain file or a small tmpfs.
__VELKCOL const kBigCols[] = {{"v", 4, 0, VELK_TYPE_UINT, VELK_RULE_SUM}};

class Segment : public VelkDir {};

TEST_F(Segment, NamesFollowTheSegmentNameRules) {
    struct Case {
        std::string name;
        bool ok;
    } const cases[] = {
        {"hal_slot", true},
        {"a0_.-z", true},
        {std::string(31, 'a'), true},
        {"Hal", false},
        {"_x", false},
        {"1x", false},
        {"", false},
        {"a/b", false},
        {std::string(32, 'a'), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a non-null sentinel so a rejected name can be seen to leave the out pointer
        // untouched.
        __VELK* sentinel = reinterpret_cast<__VELK*>(0x1);
        __VELK* h = sentinel;
        errno = 0;
        int rc = velk_create(&h, c.name.c_str());
        if (c.ok) {
            ASSERT_EQ(0, rc);
            EXPECT_TRUE(VelkTest::exists(privateFile(c.name)));
            velk_destroy(h);
            EXPECT_FALSE(VelkTest::exists(privateFile(c.name)));
        } else {
            EXPECT_EQ(-1, rc);
            EXPECT_EQ(EINVAL, errno);
            EXPECT_EQ(sentinel, h);
            // An empty name would make privateFile name the directory itself, so the file check is
            // skipped for it.
            if (!c.name.empty()) {
                EXPECT_FALSE(VelkTest::exists(privateFile(c.name)));
            }
        }
    }
}

TEST_F(Segment, NewSegmentHoldsItsMetaTablesAndShrinksToThemOnRelease) {
    time_t before = time(nullptr);
    __VELK* h = nullptr;
    ASSERT_EQ(0, velk_create(&h, "hal_slot"));
    time_t after = time(nullptr);
    std::string path = privateFile("hal_slot");

    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // A new file is one whole 2 MiB step: 512 slabs of 4096 bytes.
    EXPECT_EQ(2097152, st.st_size);
    EXPECT_EQ(0644, st.st_mode & 0777);
    // The whole step is reserved, not a hole the first store could fault in.
    EXPECT_GE(static_cast<long long>(st.st_blocks) * 512, 2097152LL);

    SegBytes f(path);
    // Slab headers: ".table", ".column" and ".label" each have one slab.
    struct Slab {
        uint16_t tableid, units;
        uint64_t inuse;
    } const slabs[] = {{0, 1, 0xF}, {1, 1, 0x1FF}, {3, 2, 0x1}};
    for (uint32_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ("VLKS", f.magic(n));
        EXPECT_EQ(slabs[n].tableid, f.tableid(n));
        EXPECT_EQ(slabs[n].units, f.units(n));
        EXPECT_EQ(slabs[n].inuse, f.inuse(n));
        // Each slab header names its own slab as a bare slab id, with 0xFF in the low byte.
        EXPECT_EQ((n << 8) | 0xFF, f.id(n));
        EXPECT_EQ(0u, f.parent(n));
        EXPECT_EQ(h->segid, f.segid(n));
        // Header bytes 28 to 63 are zero.
        EXPECT_TRUE(f.zero(SegBytes::slab(n) + 28, 36));
    }
    // Everything after the three meta slabs starts zeroed.
    EXPECT_TRUE(f.zero(SegBytes::slab(3), f.size() - SegBytes::slab(3)));

    // ".table" rows in slots 0 to 3 of slab 0.
    struct TableRow {
        char const* name;
        uint32_t root, rows;
        uint16_t rowsz, cols;
    } const tables[] = {
        {".table", 0x0FF, 4, 64, 5},
        {".column", 0x1FF, 9, 57, 0},
        {".inode", 0, 0, 64, 0},
        {".label", 0x2FF, 1, 87, 4},
    };
    for (uint16_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(tables[i].name);
        // ".table" rows are 64 bytes apart, starting at offset 64 just past the slab header.
        size_t at = 64 + i * 64;
        EXPECT_EQ(tables[i].name, f.text(at, 49));
        EXPECT_EQ(tables[i].root, f.u32(at + 49));
        EXPECT_EQ(tables[i].rows, f.u32(at + 53));
        EXPECT_EQ(tables[i].rowsz, f.u16(at + 57));
        EXPECT_EQ(tables[i].cols, f.u16(at + 59));
        EXPECT_EQ(0, f.u8(at + 61));
        EXPECT_EQ(i, f.u16(at + 62));
    }

    // ".column" rows: the columns of ".table", then of ".label".
    struct ColumnRow {
        char const* name;
        uint16_t tableid, offset, size;
        uint8_t type, rule;
    } const columns[] = {
        {"name", 0, 0, 49, 3, 0},  {"rows", 0, 53, 4, 2, 2},  {"rowsz", 0, 57, 2, 2, 4},
        {"cols", 0, 59, 2, 2, 4},  {"is_sorted", 0, 61, 1, 2, 3}, {"tree", 3, 0, 8, 3, 3},
        {"name", 3, 8, 49, 3, 0},  {"ctime", 3, 57, 26, 3, 0}, {"time", 3, 83, 4, 1, 4},
    };
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(columns[i].name);
        // ".column" rows live in slab 1, slot i, and describe the columns of ".table" and then of
        // ".label".
        size_t at = f.row(0x100 | i);
        EXPECT_EQ(columns[i].name, f.text(at, 49));
        EXPECT_EQ(columns[i].tableid, f.u16(at + 49));
        EXPECT_EQ(columns[i].offset, f.u16(at + 51));
        EXPECT_EQ(columns[i].size, f.u16(at + 53));
        EXPECT_EQ(columns[i].type, f.u8(at + 55));
        EXPECT_EQ(columns[i].rule, f.u8(at + 56));
    }

    // The segment's own label.
    size_t label = f.row(0x200);
    EXPECT_EQ("+- ", f.text(label, 8));
    EXPECT_EQ("hal_slot", f.text(label + 8, 49));
    // The time field is read as signed 32-bit and must fall between the clock readings taken
    // around creation.
    time_t when = static_cast<int32_t>(f.u32(label + 83));
    EXPECT_LE(before, when);
    EXPECT_GE(after, when);
    char text[32];
    ASSERT_NE(nullptr, ctime_r(&when, text));
    // ctime_r text is 24 characters before its newline, and the stored ctime holds exactly those.
    EXPECT_EQ(std::string(text, 24), f.text(label + 57, 26));

    velk_dealloc(h);
    // Release cuts the file down to the three meta slabs, 3 * 4096 = 12288 bytes, keeping their
    // contents.
    EXPECT_EQ(12288, VelkTest::fileSize(path));
    SegBytes kept(path);
    EXPECT_EQ(0xFu, kept.inuse(0));
    EXPECT_EQ("hal_slot", kept.text(kept.row(0x200) + 8, 49));
}

TEST_F(Segment, SegmentInMemoryHasNoFileAndGrowsBySlabs) {
    __VELK* h = nullptr;
    ASSERT_EQ(0, velk_create(&h, nullptr));
    EXPECT_EQ(-1, h->fd);
    EXPECT_FALSE(VelkTest::exists(base() + "/private"));
    __VELKTABLE* t = nullptr;
    // A 4032-byte row takes a whole slab, so each of the five rows needs its own slab.
    ASSERT_EQ(0, velk_table_register(h, &t, "big", kBigCols, 1, 4032));
    __VELKROW* rows[5];
    ASSERT_EQ(0, velk_row_create_n(h, t, rows, 5));
    // One slab per mapping: rows, the slab list's ".inode" row, meta tables.
    uint32_t mappings = 0;
    for (velk_alloc* a = h->allocs; a != nullptr; a = a->next) {
        EXPECT_EQ(VelkTest::kSlab, a->limit - a->base);
        ++mappings;
    }
    // 9 slabs: five for rows, one for the ".inode" row listing them, three for the meta tables.
    EXPECT_EQ(9u, h->slabs.c);
    EXPECT_EQ(h->slabs.c, mappings);
    for (__VELKROW* r : rows) {
        velk_row_drop(r);
    }
    velk_destroy(h);
}

TEST_F(Segment, PublishMovesTheFileOnceAndUnlinkRemovesItOnce) {
    __VELK* h = nullptr;
    ASSERT_EQ(0, velk_create(&h, "hal_slot"));
    ASSERT_EQ(0, velk_publish(h, "blade"));
    EXPECT_STREQ("blade", h->dir);
    EXPECT_FALSE(VelkTest::exists(privateFile("hal_slot")));
    EXPECT_TRUE(VelkTest::exists(base() + "/blade/hal_slot"));
    // The file always leaves from the private directory: once.
    EXPECT_EQ(-1, velk_publish(h, "other"));
    EXPECT_STREQ("blade", h->dir);
    EXPECT_TRUE(VelkTest::exists(base() + "/blade/hal_slot"));

    EXPECT_EQ(0, velk_unlink(h));
    EXPECT_FALSE(VelkTest::exists(base() + "/blade/hal_slot"));
    EXPECT_EQ(-1, velk_unlink(h));
    velk_destroy(h);
    // velk_destroy accepts a null handle.
    velk_destroy(nullptr);
}

TEST_F(Segment, PublishAndUnlinkAreForCreatedSegmentsOnly) {
    __VELK* h = nullptr;
    ASSERT_EQ(0, velk_create(&h, "hal_slot"));
    // Forces another kind so both calls must refuse with EINVAL; the kind is set back so
    // velk_destroy removes the file.
    h->kind = VELK_KIND_SUBSCRIBED;
    errno = 0;
    EXPECT_EQ(-1, velk_publish(h, "blade"));
    EXPECT_EQ(EINVAL, errno);
    errno = 0;
    EXPECT_EQ(-1, velk_unlink(h));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_TRUE(VelkTest::exists(privateFile("hal_slot")));
    h->kind = VELK_KIND_CREATED;
    velk_destroy(h);
    EXPECT_FALSE(VelkTest::exists(privateFile("hal_slot")));
}

TEST_F(Segment, FailedPublicationLeavesTheHandleNamingTheFile) {
    __VELK* h = nullptr;
    ASSERT_EQ(0, velk_create(&h, "hal_slot"));
    // A plain file where the directory should be: the move fails.
    std::string blocker = base() + "/blade";
    { std::ofstream(blocker) << "x"; }
    EXPECT_EQ(-1, velk_publish(h, "blade"));
    // After the failed move the handle still names "private", so velk_destroy finds and removes
    // the file there.
    EXPECT_STREQ("private", h->dir);
    velk_destroy(h);
    EXPECT_FALSE(VelkTest::exists(privateFile("hal_slot")));
}

TEST(SegmentProcess, FirstSegmentsOfAProcessCountFromOne) {
    // A fresh process: the counter is process-wide.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HalTest::TempDir dir;
            velk_path = dir.path().c_str();
            __VELK* a = nullptr;
            __VELK* b = nullptr;
            int ok = velk_create(&a, "first") == 0 && velk_create(&b, nullptr) == 0 && a->segid == 1 &&
                     b->segid == 2 && SegBytes(dir.path() + "/private/first").segid(0) == 1;
            velk_destroy(a);
            velk_destroy(b);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SegmentRoot, DefaultBaseIsReRooted) {
    HalTest::FixtureRoot root;
    // velk_path keeps its default, while FixtureRoot makes files under it land where root.file
    // maps them.
    ASSERT_STREQ("/var/velk", velk_path);
    __VELK* h = nullptr;
    ASSERT_EQ(0, velk_create(&h, "hal_slot"));
    EXPECT_TRUE(VelkTest::exists(root.file("/var/velk/private/hal_slot")));
    ASSERT_EQ(0, velk_publish(h, "blade"));
    EXPECT_TRUE(VelkTest::exists(root.file("/var/velk/blade/hal_slot")));
    velk_destroy(h);
    EXPECT_FALSE(VelkTest::exists(root.file("/var/velk/blade/hal_slot")));
}

// Waits for one byte from `fd`; false on end of file.
bool await(int fd) {
    char c;
    return read(fd, &c, 1) == 1;
}
// Writes one byte to wake the side that waits on the other end.
void poke(int fd) {
    char c = 'x';
    ASSERT_EQ(1, write(fd, &c, 1));
}

TEST_F(Segment, AnotherProcessMappingTheFileSeesLaterStores) {
    __VELK* h = nullptr;
    ASSERT_EQ(0, velk_create(&h, "hal_slot"));
    __VELKCOL const cols[] = {{"v", 4, 0, VELK_TYPE_UINT, VELK_RULE_KEY}};
    __VELKTABLE* t = nullptr;
    ASSERT_EQ(0, velk_table_register(h, &t, "slot_status_stat", cols, 1, 8));
    __VELKROW* first = nullptr;
    ASSERT_EQ(0, velk_row_create(h, t, &first));
    uint32_t slab = first->rowid >> 8;
    std::string path = privateFile("hal_slot");

    int ready[2], go[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(go));
    // Flushes stdio before fork so buffered output is not written twice.
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The reader: its own read-only mapping of the file, then the
        // writer's stores made after it mapped.
        int fd = open(path.c_str(), O_RDONLY);
        // The child maps the file before signalling ready, so the parent's stores below come after
        // the mapping exists.
        void* m = fd < 0 ? MAP_FAILED : mmap(nullptr, VelkTest::kStep, PROT_READ, MAP_SHARED, fd, 0);
        char c = 'r';
        if (m == MAP_FAILED || write(ready[1], &c, 1) != 1 || !await(go[0])) {
            _exit(2);
        }
        unsigned char const* p = static_cast<unsigned char const*>(m) + slab * VelkTest::kSlab;
        uint64_t inuse;
        uint32_t a, b;
        // The slab's occupancy word sits at offset 8; the first two rows' data is at offsets 64
        // and 128.
        memcpy(&inuse, p + 8, 8);
        memcpy(&a, p + 64, 4);
        memcpy(&b, p + 128, 4);
        // Occupancy 3 means both rows are present; _exit skips the parent's exit handlers and test
        // framework in the child.
        _exit(inuse == 3 && a == 0xDEADBEEF && b == 7 ? 0 : 1);
    }
    ASSERT_TRUE(await(ready[0]));
    void* field = nullptr;
    ASSERT_EQ(0, velk_row_field(first, "v", &field));
    uint32_t v = 0xDEADBEEF;
    memcpy(field, &v, 4);
    __VELKROW* second = nullptr;
    ASSERT_EQ(0, velk_row_create(h, t, &second));
    ASSERT_EQ(0, velk_row_field(second, "v", &field));
    v = 7;
    memcpy(field, &v, 4);
    poke(go[1]);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    for (int fd : {ready[0], ready[1], go[0], go[1]}) {
        close(fd);
    }
    velk_row_drop(first);
    velk_row_drop(second);
    velk_destroy(h);
}

// A handle of another kind on an existing file, as the reader side makes
// them: nothing mapped yet.
__VELK* readerOf(std::string const& path) {
    // A zeroed handle with only the file, the kind, the slab size and growth set, so velk_slab
    // must map the file when first asked.
    __VELK* r = static_cast<__VELK*>(calloc(1, sizeof(__VELK)));
    r->fd = open(path.c_str(), O_RDONLY);
    r->kind = VELK_KIND_FILE;
    r->slabsz = VelkTest::kSlab;
    r->growth = 1;
    return r;
}

TEST_F(Segment, ReaderLookupFollowsGrowthAndRefusesAnOddLength) {
    __VELK* h = nullptr;
    ASSERT_EQ(0, velk_create(&h, "hal_slot"));
    __VELK* r = readerOf(privateFile("hal_slot"));
    ASSERT_GE(r->fd, 0);
    unsigned char* s2 = velk_slab(r, 0x2FF);
    ASSERT_NE(nullptr, s2);
    EXPECT_EQ(0, memcmp(s2, "VLKS", 4));
    // The first lookup maps the whole first step, all 512 slabs.
    EXPECT_EQ(512u, r->slabs.c);

    // One slab per row: the writer grows past its first step.
    __VELKTABLE* t = nullptr;
    ASSERT_EQ(0, velk_table_register(h, &t, "big", kBigCols, 1, 4032));
    std::vector<__VELKROW*> rows(VelkTest::kStep / VelkTest::kSlab);
    // 512 one-slab rows cannot fit in the first step beside the meta and ".inode" slabs, so the
    // writer grows the file.
    ASSERT_EQ(0, velk_row_create_n(h, t, rows.data(), static_cast<int>(rows.size())));
    uint32_t last = rows.back()->rowid;
    ASSERT_GE(last >> 8, 512u);
    // Looking up a slab past the reader's mapping makes it map the grown file, now 1024 slabs.
    unsigned char* grown = velk_slab(r, last);
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ((last & ~0xFFu) | 0xFF, velk_get32(grown + VELK_SH_ID));
    EXPECT_EQ(1024u, r->slabs.c);
    // Slab 1024 lies past the end of the file, so the lookup returns null.
    EXPECT_EQ(nullptr, velk_slab(r, 1024u << 8));
    velk_dealloc(r);
    for (__VELKROW* row : rows) {
        velk_row_drop(row);
    }
    velk_dealloc(h);

    // A file cut to a length that is no whole number of slabs.
    ASSERT_EQ(0, truncate(privateFile("hal_slot").c_str(), 3 * 4096 + 100));
    r = readerOf(privateFile("hal_slot"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, velk_slab(r, 0x0FF));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("segment is not an even number of slabs: 12388 % 4096 = 100")) << err;
    velk_dealloc(r);
}

TEST(SegmentGrowth, FullFileSystemFailsTheAllocationAndTheWriterGoesOn) {
    HalTest::TempDir dir;
    HAL_RUN_ISOLATED([&]() -> std::string {
        // A 3 MiB tmpfs holds the first 2 MiB step but not the growth past it; an empty string
        // means the mount was made, otherwise its text says why the test is skipped.
        std::string skip = HalTest::privateTmpfs(dir.path(), "3m");
        if (!skip.empty()) {
            return skip;
        }
        velk_path = dir.path().c_str();
        __VELK* h = nullptr;
        HAL_NS_CHECK(velk_create(&h, "hal_slot") == 0);
        __VELKTABLE* t = nullptr;
        HAL_NS_CHECK(velk_table_register(h, &t, "big", kBigCols, 1, 4032) == 0);
        // One slab per row (and the slab list's) fill the first step.
        std::vector<__VELKROW*> rows;
        __VELKROW* row = nullptr;
        testing::internal::CaptureStderr();
        // Creates rows until the file must grow past its first step and ftruncate fails.
        while (velk_row_create(h, t, &row) == 0) {
            rows.push_back(row);
            void* at;
            velk_row_field(row, "v", &at);
            memset(at, 0xA5, 4);
        }
        int e = errno;
        std::string err = testing::internal::GetCapturedStderr();
        // The failed growth leaves the segment at its 512 slabs and the file at its first step,
        // with every row made so far intact.
        HAL_NS_CHECK(h->slabs.c == 512);
        HAL_NS_CHECK(rows.size() > 500);
        HAL_NS_CHECK(e == ENOSPC);
        HAL_NS_CHECK(row == nullptr);
        HAL_NS_CHECK(err.find("velk_slab_alloc: ftruncate") != std::string::npos);
        HAL_NS_CHECK(VelkTest::fileSize(dir.path() + "/private/hal_slot") == 2097152);
        HAL_NS_CHECK(velk_get32(t->td + VELK_TD_ROWS) == rows.size());
        for (__VELKROW* r : rows) {
            HAL_NS_CHECK(velk_row_field_unsigned(r, "v") == 0xA5A5A5A5u);
        }
        // A row freed in the full step is taken again without growth.
        velk_row_drop(rows.back());
        rows.pop_back();
        // A freed slot inside the existing step is reused without growing the file, so creation
        // succeeds even on the full tmpfs.
        HAL_NS_CHECK(velk_row_create(h, t, &row) == 0);
        rows.push_back(row);
        for (__VELKROW* r : rows) {
            velk_row_drop(r);
        }
        velk_destroy(h);
        return std::string();
    });
}

TEST_F(Segment, SlabSizeBeyondTheOccupancyMapIsRefused) {
    // An 8192-byte slab holds 127 64-byte units past its header, more than the 64 bits of the
    // occupancy word can mark, so both file and in-memory creation refuse it.
    velk_test_slab_size(8192);
    __VELK* h = nullptr;
    errno = 0;
    EXPECT_EQ(-1, velk_create(&h, "hal_slot"));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(-1, velk_create(&h, nullptr));
    // The default slab size comes back before the checks, so a failed expectation cannot leave the
    // switch set for later tests.
    velk_test_slab_size(0);
    EXPECT_EQ(nullptr, h);
    EXPECT_FALSE(VelkTest::exists(privateFile("hal_slot")));
}

TEST_F(Segment, FailedCreationLeavesNoHandleAndNoFile) {
    __VELK* h = nullptr;
    // A ".column" row of the meta tables cannot be had.
    velk_test_fail_alloc(3);
    EXPECT_EQ(-1, velk_create(&h, "hal_slot"));
    EXPECT_EQ(ENOMEM, errno);
    velk_test_fail_alloc(-1);
    EXPECT_EQ(nullptr, h);
    EXPECT_FALSE(VelkTest::exists(privateFile("hal_slot")));

    // No private directory, and none can be made.
    std::string blocked = base() + "/blocked";
    { std::ofstream(blocked) << "x"; }
    // velk_path names a plain file, so the private directory under it can neither be opened nor
    // made.
    velk_path = blocked.c_str();
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, velk_create(&h, "hal_slot"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("_velk_create: open: ")) << err;
    EXPECT_EQ(nullptr, h);
}

}  // namespace
