/*
 * Tests SMBios against a physical-memory image holding entry points and tables built by the
 * HalTest helpers. It checks how the constructor searches the BIOS area for a valid entry point
 * and which structures the table walk indexes. It also checks how read, multiRead and stringify
 * return structures and their strings, and how the BIOS date, object and revision are drawn from
 * them. The static UUID formatting and checksum helpers are covered as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "LogLines.h"
#include "TestFiles.h"
#include "dev/firmware/SMBios.h"

namespace {

using HalTest::kBiosAreaAddr;
using HalTest::smbiosBiosInfo;
using HalTest::smbiosEntryPoint;
using HalTest::smbiosStructure;
using HalTest::smbiosSystemInfo;

typedef std::vector<unsigned char> Bytes;

// Byte copy of a built structure, for comparing with what read and multiRead return.
Bytes bytes(std::string const& s) {
    return Bytes(s.begin(), s.end());
}

// Closing structure that ends most tables; the index walk never lists it.
std::string const kEnd = HalTest::smbiosEnd();

struct SMBiosTest : ::testing::Test {
    HalTest::FixtureRoot root;
    HalTest::PhysMemImage mem{root.file("/dev/mem")};
    HalTest::LogLines log;
};

TEST_F(SMBiosTest, EntryPointSearch) {
    const uint32_t kTableA = 0x100000;
    const uint32_t kTableB = 0x180000;
    // The two tables hold distinct system-info objects, so the object read back shows which entry
    // point was chosen.
    std::string const a = smbiosSystemInfo("A", "a") + kEnd;
    std::string const b = smbiosSystemInfo("B", "b") + kEnd;
    // Entry point for the table, with the given length and a checksum that is broken when sum is
    // false.
    auto ep = [](uint32_t table, std::string const& t, uint8_t len = 0x1F, bool sum = true) {
        return smbiosEntryPoint(table, uint16_t(t.size()), 2, len, sum);
    };
    struct Put {
        uint32_t at;
        std::string bytes;
    };
    enum { kA, kB, kEmpty, kDetect };
    struct {
        char const* what;
        std::vector<Put> puts;
        int want;
    } const cases[] = {
        {"aligned", {{0xF0000, ep(kTableA, a)}}, kA},
        {"misaligned before aligned", {{0xF0001, ep(kTableB, b)}, {0xF0040, ep(kTableA, a)}}, kA},
        {"length 0x1E passed over", {{0xF0000, ep(kTableB, b, 0x1E)}, {0xF0010, ep(kTableA, a)}}, kA},
        {"bad checksum passed over", {{0xF0000, ep(kTableB, b, 0x1F, false)}, {0xF0020, ep(kTableA, a)}}, kA},
        {"first valid wins", {{0xF0100, ep(kTableB, b)}, {0xF0200, ep(kTableA, a)}}, kB},
        {"late in the area", {{0xFFFC0, ep(kTableB, b)}}, kB},
        {"no anchor", {}, kDetect},
        {"only a misaligned one", {{0xF0008, ep(kTableA, a)}}, kDetect},
        // Its 31 bytes would run past the area.
        {"cut short by the area's end", {{0xFFFF0, ep(kTableA, a)}}, kDetect},
        {"invalid anchor in the last bytes", {{0xFFFFB, "_SM_"}}, kEmpty},
    };
    for (auto const& c : cases) {
        // Each case starts from a cleared area, so entry points left by earlier cases cannot be
        // found.
        mem.clear(kBiosAreaAddr, 0x10000);
        mem.put(kTableA, a);
        mem.put(kTableB, b);
        for (auto const& p : c.puts) {
            mem.put(p.at, p.bytes);
        }
        // Detect cases need the constructor itself to throw; the others construct and name the
        // table found, or give an empty object when none supplies one.
        if (c.want == kDetect) {
            EXPECT_THROW(Hal::SMBios(), Hal::SMBiosDetectErr) << c.what;
            continue;
        }
        Hal::SMBios smb;
        std::string obj;
        smb.getBiosObj(obj);
        EXPECT_EQ(c.want == kA ? "A" : c.want == kB ? "B" : "", obj) << c.what;
    }
}

TEST(SMBios, DeviceThatCannotBeOpenedOrMapped) {
    HalTest::FixtureRoot root;
    EXPECT_THROW(Hal::SMBios(), Hal::SMBiosRdErr);
    // A directory opens read-only but maps as nothing.
    std::filesystem::create_directories(root.file("/dev/mem"));
    EXPECT_THROW(Hal::SMBios(), Hal::SMBiosMapErr);
}

TEST_F(SMBiosTest, IndexWalk) {
    std::string const s0 = smbiosBiosInfo(3, {"Vendor", "1.0", "01/02/2026"});
    std::string const s1 = smbiosSystemInfo("v", "s");
    // A structure with no strings, ending in two NULs.
    std::string const bare = smbiosStructure(2, 2, std::string{1, 2, 3});
    struct {
        char const* what;
        std::string table;
        uint16_t count;
        std::vector<int> types;  // indexed, in table order
    } const cases[] = {
        {"closing type 127 not indexed", s0 + s1 + kEnd, 9, {0, 1}},
        {"the count stops the walk", s0 + s1 + bare + kEnd, 2, {0, 1}},
        {"last pair at the table's end is not indexed", s0 + s1, 9, {0}},
        {"a byte after it is enough", s0 + s1 + '\x7F', 9, {0, 1}},
        {"no strings: two NULs", bare + bare + kEnd, 9, {2, 2}},
        {"string set runs out", s0 + s1.substr(0, s1.size() - 1), 9, {0}},
        {"formatted length past the table", s0 + std::string{4, char(0xF0), 0, 0, 0, 0, 0}, 9, {0}},
        {"formatted length 0", std::string{9, 0, 0, 0} + kEnd, 9, {9}},
        {"four bytes left", s0 + std::string{1, 4, 0, 0}, 9, {0}},
        {"empty", "", 9, {}},
    };
    for (auto const& c : cases) {
        // Clearing drops bytes that a longer earlier table left past this one, which the
        // end-of-table cases would otherwise read.
        mem.clear(0x100000, 0x10000);
        HalTest::putSmbios(mem, c.table, c.count);
        Hal::SMBios smb;
        std::vector<int> got;
        std::vector<std::vector<unsigned char>> outs;
        // multiRead reports how many indexed structures each type has, so got lists types in
        // ascending order; the wanted types are sorted to match.
        for (int type = 0; type < 256; ++type) {
            for (int i = smb.multiRead(type, outs); i > 0; --i) {
                got.push_back(type);
            }
        }
        std::vector<int> want = c.types;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, got) << c.what;
    }
}

TEST_F(SMBiosTest, StructuresInTableOrder) {
    std::string const cpu0 = smbiosStructure(4, 0x40, std::string{1}, {"CPU0"});
    std::string const cpu1 = smbiosStructure(4, 0x41, std::string{1}, {"CPU1"});
    std::string const table = cpu0 + smbiosSystemInfo("v", "s") + cpu1 + kEnd;
    HalTest::putSmbios(mem, table, 9);
    Hal::SMBios smb;
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "smbios mapped " + std::to_string(table.size()) + " bytes"));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "smbios: mapped hdr type:4 (0x100000 #0 len:5 offset:0"));

    // Prefilled, so the test shows that read replaces the contents and that a miss leaves them
    // alone.
    Bytes out = {9, 9};
    // read returns the byte size of the first type-4 structure, strings included, and copies all
    // of it.
    EXPECT_EQ(int(cpu0.size()), smb.read(4, out));
    EXPECT_EQ(bytes(cpu0), out);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "smbios: found hdr type:4 (0x100000 len:5"));
    EXPECT_EQ(0, smb.read(3, out));
    EXPECT_EQ(bytes(cpu0), out);

    std::vector<Bytes> outs(3);
    // multiRead resizes the vector to the matches, in table order: three slots go in and two come
    // out; a miss leaves it empty.
    EXPECT_EQ(2, smb.multiRead(4, outs));
    EXPECT_EQ((std::vector<Bytes>{bytes(cpu0), bytes(cpu1)}), outs);
    EXPECT_EQ(0, smb.multiRead(17, outs));
    EXPECT_TRUE(outs.empty());

    std::vector<std::string> strings;
    EXPECT_EQ(1, smb.stringify(bytes(cpu1), strings));
    EXPECT_EQ(std::vector<std::string>{"CPU1"}, strings);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "smbios: found string # 0 [CPU1] len:4"));
}

TEST_F(SMBiosTest, Stringify) {
    HalTest::putSmbios(mem, kEnd, 1);
    Hal::SMBios smb;
    struct {
        Bytes structure;
        std::vector<std::string> want;
    } const cases[] = {
        {bytes(smbiosStructure(1, 0, "ab", {"one", "", "three"})), {"one"}},  // an empty string ends the set
        {bytes(smbiosStructure(1, 0, "ab", {"one", "two"})), {"one", "two"}},
        {bytes(smbiosStructure(1, 0, "ab")), {}},
        {bytes("\x01\x04\x00"), {}},
        {bytes(std::string("\x01\x04\x00\x00xy", 6)), {"xy"}},  // no NUL before the end
        {bytes(std::string("\x01\xFF\x00\x00xy", 6)), {}},
    };
    // A formatted length past the structure's end, as in the last case, yields no strings, while
    // the fifth case shows the last string need not end in NUL.
    for (auto const& c : cases) {
        // Seeded with an entry that stringify must replace, not append to.
        std::vector<std::string> strings{"old"};
        EXPECT_EQ(int(c.want.size()), smb.stringify(c.structure, strings));
        EXPECT_EQ(c.want, strings);
    }
}

TEST_F(SMBiosTest, BiosFacts) {
    struct {
        char const* what;
        std::string table;
        std::string date, obj, rev;
    } const cases[] = {
        {"all three",
         smbiosBiosInfo(3, {"V", "1.0", "01/02/2026"}) + smbiosSystemInfo("OBJ-7", "2.3.4") + kEnd,
         "01/02/2026", "OBJ-7", "2.3.4"},
        {"date string 0", smbiosBiosInfo(0, {"V", "1.0", "01/02/2026"}) + kEnd, "", "", ""},
        {"date string past the set", smbiosBiosInfo(4, {"V", "1.0", "01/02/2026"}) + kEnd, "", "", ""},
        {"structure too short for the fields", smbiosStructure(1, 1, "") + kEnd, "", "", ""},
        {"string numbers past the set", smbiosStructure(1, 1, std::string{1, 1, 9, 9}, {"x"}) + kEnd, "", "",
         ""},
        {"absent", kEnd, "", "", ""},
    };
    for (auto const& c : cases) {
        mem.clear(0x100000, 0x1000);
        HalTest::putSmbios(mem, c.table, 9);
        Hal::SMBios smb;
        // Seeded with x, so each case shows that an absent fact clears the output to an empty
        // string.
        std::string date = "x", obj = "x", rev = "x";
        smb.getBiosDate(date);
        smb.getBiosObj(obj);
        smb.getBiosRev(rev);
        EXPECT_EQ(c.date, date) << c.what;
        EXPECT_EQ(c.obj, obj) << c.what;
        EXPECT_EQ(c.rev, rev) << c.what;
    }
}

TEST(SMBiosUuid, FormatsAndChecksums) {
    hal_uuid_t uuid;
    for (int i = 0; i < 16; ++i) {
        uuid.bytes[i] = static_cast<unsigned char>(i * 0x11);
    }
    std::string text;
    // Bytes of i times 0x11 run 00, 11 through ff; the full form prints five groups, and false
    // drops the fourth group, 8899.
    EXPECT_EQ(0, Hal::SMBios::formatUUID(uuid, text, true));
    EXPECT_EQ("00112233-4455-6677-8899-aabbccddeeff", text);
    EXPECT_EQ(0, Hal::SMBios::formatUUID(uuid, text, false));
    EXPECT_EQ("00112233-4455-6677-aabbccddeeff", text);

    unsigned char two[] = {0x80, 0x80};
    unsigned char three[] = {0x01, 0xFE, 0x10};
    // The checksum is the low byte of the sum: 0x80 + 0x80 = 0x100 gives 0, 0x01 + 0xFE + 0x10 =
    // 0x10F gives 0x0F, and no bytes give 0.
    EXPECT_EQ(0, calcCksum(two, 2));
    EXPECT_EQ(0x0F, calcCksum(three, 3));
    EXPECT_EQ(0, calcCksum(three, 0));
}

}  // namespace
