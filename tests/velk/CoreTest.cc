// Segments out of core dumps: a real writer dumped with gcore, and cores of
// both ELF classes made here, some of them with program headers or data
// that lie outside the image.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "VelkFiles.h"
#include "stats/velk.h"
#include "stats/velk_internal.h"

namespace {

using VelkTest::CoreImage;
using VelkTest::Keyed;
using VelkTest::keyedRows;
using VelkTest::publishKeyed;
using VelkTest::SegBytes;
using VelkTest::WriterProcess;

// Skips every name starting with ".", which covers "." and ".." as well as hidden files; a
// directory that cannot be opened gives an empty set.
std::set<std::string> filesIn(std::string const& dir) {
    std::set<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                out.insert(e->d_name);
            }
        }
        closedir(d);
    }
    return out;
}

class Core : public VelkTest::VelkDir {
protected:
    // mkdir errors are ignored, so calling dir twice with one name reuses the existing directory.
    std::string dir(char const* name) const {
        std::string d = base() + "/" + name;
        mkdir(d.c_str(), 0755);
        return d;
    }
};

TEST_F(Core, SegmentsOfAWriterDumpedWithGcoreAreReadBack) {
    if (std::system("command -v gcore >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gcore is not installed";
    }
    // The writer publishes two segments with different tables, then limits what its core dump will
    // hold, all before the test dumps it.
    WriterProcess writer({[] {
        __VELK* first = nullptr;
        __VELK* second = nullptr;
        if (!publishKeyed("first", "blade", "ports", 20, {{"eth0", 1}, {"eth1", 2}}, &first) ||
            !publishKeyed("second", "blade", "fans", 20, {{"fan1", 7}}, &second)) {
            return false;
        }
        // Bit 3: shared file mappings, the segments, go into the dump;
        // nothing else, which keeps it small.
        FILE* f = std::fopen("/proc/self/coredump_filter", "w");
        // fclose runs whenever fopen succeeded, even after a failed fprintf; the result needs all
        // three steps to succeed.
        bool ok = f != nullptr && std::fprintf(f, "0x8") > 0;
        return f != nullptr && std::fclose(f) == 0 && ok;
    }});
    ASSERT_TRUE(writer.ok());
    std::string prefix = dir("dump") + "/core";
    // gcore appends "." and the pid to the -o prefix, which is the name the core is looked for
    // under.
    std::string cmd = "gcore -o " + prefix + " " + std::to_string(writer.pid()) + " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    std::string core = prefix + "." + std::to_string(writer.pid());
    // The writer is finished whatever rc was, so a skipped test leaves no process behind.
    writer.finish();
    if (rc != 0 || !VelkTest::exists(core)) {
        GTEST_SKIP() << "gcore could not dump the writer (" << rc << ")";
    }

    std::string out = dir("out");
    // Each shared segment found in the core is written to its own segment_N file in out.
    ASSERT_EQ(0, velk_extract(core.c_str(), out.c_str()));
    EXPECT_EQ((std::set<std::string>{"segment_0", "segment_1"}), filesIn(out));
    std::set<std::string> tables;
    // Which table lands in which file is not assumed: each file is checked for both, and the set
    // shows that each table turned up.
    for (char const* name : {"segment_0", "segment_1"}) {
        __VELK* h = nullptr;
        ASSERT_EQ(0, velk_read(&h, (out + "/" + name).c_str()));
        if (velk_table(h, "ports") != nullptr) {
            tables.insert("ports");
            EXPECT_EQ((Keyed{{"eth0", 1}, {"eth1", 2}}), keyedRows(h, "ports"));
        }
        if (velk_table(h, "fans") != nullptr) {
            tables.insert("fans");
            EXPECT_EQ((Keyed{{"fan1", 7}}), keyedRows(h, "fans"));
        }
        velk_dealloc(h);
    }
    EXPECT_EQ((std::set<std::string>{"fans", "ports"}), tables);

    __VELK* h = nullptr;
    // Read directly, the core gives a read handle whose two children are its segments, with both
    // tables visible through it.
    ASSERT_EQ(0, velk_read(&h, core.c_str()));
    EXPECT_EQ(VELK_KIND_READ, h->kind);
    EXPECT_EQ(2u, h->children.c);
    EXPECT_EQ((Keyed{{"eth0", 1}, {"eth1", 2}}), keyedRows(h, "ports"));
    EXPECT_EQ((Keyed{{"fan1", 7}}), keyedRows(h, "fans"));
    velk_dealloc(h);

    // A core among the files of a subscribed directory adds its segments.
    std::string mixed = dir("mixed");
    // The core is copied in as "core" beside a plain segment; both hold a ports table, so eth0
    // sums to 1 + 5 = 6.
    VelkTest::writeBytes(mixed + "/core", SegBytes(core).bytes());
    ASSERT_TRUE(publishKeyed("plain", "mixed", "ports", 20, {{"eth0", 5}}));
    ASSERT_EQ(0, velk_subscribe(&h, "mixed"));
    EXPECT_EQ((Keyed{{"eth0", 6}, {"eth1", 2}}), keyedRows(h, "ports"));
    EXPECT_EQ((Keyed{{"fan1", 7}}), keyedRows(h, "fans"));
    velk_dealloc(h);
}

TEST_F(Core, AFileThatIsNoCoreGivesOnlyTheExtractionReport) {
    // 8192 bytes of 'x' carry no ELF header, so extraction fails on the content rather than on
    // opening the file.
    std::string notCore = base() + "/not_core";
    VelkTest::writeBytes(notCore, std::vector<unsigned char>(8192, 'x'));
    std::string out = dir("out");
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, velk_extract(notCore.c_str(), out.c_str()));
    std::string err = testing::internal::GetCapturedStderr();
    // Only the report's last line is checked, and it must be the only line of output.
    std::string const report = ": velk_extract: velk_extract_core_segments\n";
    ASSERT_GE(err.size(), report.size()) << err;
    EXPECT_EQ(report, err.substr(err.size() - report.size())) << err;
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    EXPECT_TRUE(filesIn(out).empty());

    testing::internal::CaptureStderr();
    // An absent file fails at open, and the message names the path and the system error.
    EXPECT_EQ(-1, velk_extract((base() + "/absent").c_str(), out.c_str()));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("velk_extract: open: " + base() + "/absent: No such file")) << err;
}

// Two writers' segments, as files: `a` of four slabs, `b` of four.
class CoreImages : public Core {
protected:
    // Both segments must be exactly four slabs long, since image() splits m_b at two slabs.
    void SetUp() override {
        Core::SetUp();
        ASSERT_TRUE(publishKeyed("seg_a", "src", "ports", 20, {{"eth0", 1}}));
        ASSERT_TRUE(publishKeyed("seg_b", "src", "fans", 20, {{"fan1", 7}}));
        m_a = SegBytes(base() + "/src/seg_a").bytes();
        m_b = SegBytes(base() + "/src/seg_b").bytes();
        ASSERT_EQ(4u * VelkTest::kSlab, m_a.size());
        ASSERT_EQ(4u * VelkTest::kSlab, m_b.size());
    }
    // A's mapping, then B's in two mappings, the later slabs first, and a
    // mapping of something else.
    CoreImage image(int elfClass) const {
        CoreImage c(elfClass);
        c.map(m_a);
        // B's later two slabs are mapped before its first two, yet the cases expect m_b whole in
        // one file, so the pieces are joined by slab and not by mapping order.
        c.map(std::vector<unsigned char>(m_b.begin() + 2 * VelkTest::kSlab, m_b.end()));
        c.map(std::vector<unsigned char>(m_b.begin(), m_b.begin() + 2 * VelkTest::kSlab));
        // The 4096 bytes of 'z' belong to no segment and must yield no file.
        c.map(std::vector<unsigned char>(4096, 'z'));
        return c;
    }

    std::vector<unsigned char> m_a, m_b;
};

TEST_F(CoreImages, EachClassGivesItsSegmentsAndEntriesOutsideTheImageAreSkipped) {
    using VelkTest::put32;
    using VelkTest::put64;
    for (int elfClass : {1, 2}) {
        CoreImage c = image(elfClass);
        bool wide = elfClass == 2;
        // Word fields are 8 bytes in ELF64 and 4 in ELF32; the 32-bit write truncates v.
        auto putWord = [wide](std::vector<unsigned char>& b, size_t at, uint64_t v) {
            wide ? put64(b, at, v) : put32(b, at, static_cast<uint32_t>(v));
        };
        // Five program headers precede the data and A's comes first, so aData + 16 is where the
        // slab-number case below writes into A's data.
        size_t aData = c.headerSize() + 5 * c.entrySize();
        struct Case {
            char const* what;
            std::function<void(std::vector<unsigned char>&)> mutate;
            std::vector<std::vector<unsigned char>> want;
        } const cases[] = {
            {"as written", [](auto&) {}, {m_a, m_b}},
            {"data past the image", [&](auto& b) { putWord(b, c.offsetField(1), b.size() - 100); }, {m_b}},
            {"a size past the image", [&](auto& b) { putWord(b, c.sizeField(1), b.size()); }, {m_b}},
            {"a size that wraps the offset",
             [&](auto& b) { putWord(b, c.sizeField(1), ~uint64_t(0) - 50); },
             {m_b}},
            {"program headers past the image",
             [&](auto& b) { putWord(b, wide ? 32 : 28, b.size() - 10); },
             {}},
            {"more program headers than the image holds",
             [&](auto& b) { VelkTest::put16(b, wide ? 56 : 44, 0xFFFF); },
             {m_a, m_b}},
            {"a slab number past the image", [&](auto& b) { put32(b, aData + 16, 0x7FFFFFFFu); }, {m_b}},
        };
        // Entry 1 describes A's mapping, so breaking it loses A alone. Offsets 32 and 28 are
        // e_phoff and 56 and 44 are e_phnum in ELF64 and ELF32. A bad e_phoff yields no segments,
        // while an oversized e_phnum still finds both.
        for (Case const& k : cases) {
            SCOPED_TRACE(std::string(wide ? "ELF64: " : "ELF32: ") + k.what);
            std::vector<unsigned char> b = c.bytes();
            k.mutate(b);
            std::string out = dir(wide ? "out64" : "out32");
            // A longer file of the name from before is replaced whole.
            VelkTest::writeBytes(out + "/segment_0", std::vector<unsigned char>(9 * VelkTest::kSlab, 1));
            // Other files from the previous case are removed so the count below reflects this run
            // alone.
            for (std::string const& f : filesIn(out)) {
                if (f != "segment_0") {
                    unlink((out + "/" + f).c_str());
                }
            }
            // Returns 0 even when no segment is found; -1 is reserved for input that is not an ELF
            // core.
            ASSERT_EQ(0, velk_extract_core_segments(b.data(), b.size(), out.c_str()));
            size_t files = k.want.empty() ? 1 : k.want.size();  // segment_0 stays when none is written
            EXPECT_EQ(files, filesIn(out).size());
            for (size_t i = 0; i < k.want.size(); ++i) {
                EXPECT_TRUE(SegBytes(out + "/segment_" + std::to_string(i)).bytes() == k.want[i]) << i;
            }
        }
        // The image's segments read back through the core path.
        std::string path = base() + "/core" + std::to_string(elfClass);
        VelkTest::writeBytes(path, c.bytes());
        __VELK* h = nullptr;
        ASSERT_EQ(0, velk_read(&h, path.c_str()));
        EXPECT_EQ((Keyed{{"eth0", 1}}), keyedRows(h, "ports"));
        EXPECT_EQ((Keyed{{"fan1", 7}}), keyedRows(h, "fans"));
        velk_dealloc(h);
    }

    // Program headers 4 GiB past their place, which only the 64-bit class
    // can state: not in the image, whatever the offset's low 32 bits say.
    std::vector<unsigned char> b = image(2).bytes();
    // Offset 32 is e_phoff; adding 2^32 keeps its low 32 bits equal to the true offset, so only a
    // reader using all 64 bits sees it point outside the image.
    VelkTest::put64(b, 32, (uint64_t(1) << 32) + image(2).headerSize());
    std::string far = dir("far");
    ASSERT_EQ(0, velk_extract_core_segments(b.data(), b.size(), far.c_str()));
    EXPECT_TRUE(filesIn(far).empty());

    // Not an ELF core: a header of another type, or too short for its class.
    b = image(2).bytes();
    // Offset 16 is e_type; 2 marks an executable, not a core, which is 4.
    VelkTest::put16(b, 16, 2);
    EXPECT_EQ(-1, velk_extract_core_segments(b.data(), b.size(), base().c_str()));
    b = image(1).bytes();
    // 40 bytes is shorter than the 52-byte ELF32 header.
    EXPECT_EQ(-1, velk_extract_core_segments(b.data(), 40, base().c_str()));
}

// A core whose mapping of A lies 4 GiB into the file, the rest a hole. A
// 64-bit reader finds both segments; a 32-bit one cannot map the core whole
// and says so, rather than read the bytes past the last 4 GiB as the whole
// core and lose A.
TEST_F(CoreImages, ACoreOf4GiBIsReadWholeOrRefusedAsTooLarge) {
    CoreImage c = image(2);
    std::vector<unsigned char> b = c.bytes();
    // Entry 1, A's mapping, is pointed 2^32 bytes into the file.
    off_t const far = off_t(1) << 32;
    VelkTest::put64(b, c.offsetField(1), static_cast<uint64_t>(far));
    std::string path = base() + "/core";
    // The file is sparse, with the image at 0, A at 4 GiB and a hole between, so it takes little
    // disk.
    ASSERT_TRUE(VelkTest::writeSparse(path, far + static_cast<off_t>(m_a.size()), {{0, b}, {far, m_a}}));
    // A build with pointers under 8 bytes cannot map the whole file, and both calls must then fail
    // with EOVERFLOW.
    bool narrow = sizeof(void*) < 8;

    __VELK* h = nullptr;
    testing::internal::CaptureStderr();
    // errno is cleared so that a stale value cannot satisfy the EOVERFLOW check.
    errno = 0;
    int rc = velk_read(&h, path.c_str());
    int e = errno;
    std::string err = testing::internal::GetCapturedStderr();
    if (narrow) {
        EXPECT_EQ(-1, rc);
        EXPECT_EQ(EOVERFLOW, e);
        EXPECT_NE(std::string::npos, err.find("velk_read: " + path + ": ")) << err;
    } else {
        ASSERT_EQ(0, rc) << err;
        EXPECT_EQ((Keyed{{"eth0", 1}}), keyedRows(h, "ports"));
        EXPECT_EQ((Keyed{{"fan1", 7}}), keyedRows(h, "fans"));
        velk_dealloc(h);
    }

    std::string out = dir("out");
    testing::internal::CaptureStderr();
    errno = 0;
    // On a narrow build velk_extract fails at mmap and writes no file; on a wide one it writes A
    // and then B.
    rc = velk_extract(path.c_str(), out.c_str());
    e = errno;
    err = testing::internal::GetCapturedStderr();
    if (narrow) {
        EXPECT_EQ(-1, rc);
        EXPECT_EQ(EOVERFLOW, e);
        EXPECT_NE(std::string::npos, err.find("velk_extract: mmap: ")) << err;
        EXPECT_TRUE(filesIn(out).empty());
    } else {
        ASSERT_EQ(0, rc) << err;
        EXPECT_EQ((std::set<std::string>{"segment_0", "segment_1"}), filesIn(out));
        EXPECT_TRUE(SegBytes(out + "/segment_0").bytes() == m_a);
        EXPECT_TRUE(SegBytes(out + "/segment_1").bytes() == m_b);
    }
}

}  // namespace
