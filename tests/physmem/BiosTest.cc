/*
 * Tests Hal::Bios against a fake physical memory file. PhysMemImage writes bytes at physical
 * addresses into the fixture root's /dev/mem, and a Bios built afterwards reads that area. Most
 * offsets are relative to kBiosAreaAddr, and the area is 0x10000 bytes long. The checks cover
 * scanning for revision strings, bounds on the string lookups, the AMI project tag, clipped reads
 * with a write that changes nothing, errors on open and map, and parsing of the LinuxBIOS table.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "LogLines.h"
#include "TestFiles.h"
#include "dev/firmware/Bios.h"

namespace {

using HalTest::kBiosAreaAddr;
using HalTest::kLbExtraVersion;
using HalTest::kLbVersion;
using HalTest::LbRecord;

// root must be declared before mem: members are built in declaration order, and mem's file path
// comes from root.
struct BiosTest : ::testing::Test {
    HalTest::FixtureRoot root;
    HalTest::PhysMemImage mem{root.file("/dev/mem")};
    HalTest::LogLines log;
};

TEST_F(BiosTest, StringRevisionFromTheTextAroundTheMarker) {
    struct {
        std::vector<std::pair<uint32_t, std::string>> texts;  // area offset, bytes
        std::string want;
    } const cases[] = {
        {{{0x100, "abcOBJ-0001 Build: 17"}}, "OBJ-0001 Build: 17"},
        {{{0x100, "ab OBJ-1"}}, " OBJ-1"},
        {{{0x100, "OBJ  1"}}, "OBJ 1"},
        {{{0x100, "  xyOBJ-7   Build:   3  "}}, "OBJ-7 Build: 3"},
        {{{0x100, "TYAN S2912"}, {0x200, "v OBJ-2"}}, " OBJ-2"},
        {{{0x100, "TYAN S2912 v1.0"}}, "TYAN S2912 v1.0"},
        {{{0x100, "nothing here"}}, "Unavailable"},
        // The run is bounded by the area on both sides.
        {{{0, "OBJ-0"}}, "OBJ-0"},
        {{{0xFFFF - 5, "zzOBJ-9"}}, "OBJ"},
    };
    for (auto const& c : cases) {
        // The whole area is cleared on every pass, so text left over from an earlier case cannot
        // be found.
        mem.clear(kBiosAreaAddr, 0x10000);
        for (auto const& t : c.texts) {
            mem.put(kBiosAreaAddr + t.first, t.second);
        }
        Hal::Bios bios;
        // Starts as "old" to show that the result, "Unavailable" included, always replaces the old
        // value.
        std::string rev = "old";
        bios.getStringBiosRev(rev);
        // Traced example: "  xyOBJ-7   Build:   3  " drops the text glued in front of the marker,
        // collapses runs of spaces and trims the end, giving "OBJ-7 Build: 3". Written at 0xFFFA,
        // "zzOBJ-9" puts '-' at 0xFFFF. That byte counts as outside, so only "OBJ" is left.
        EXPECT_EQ(c.want, rev) << c.texts[0].second;
        EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "BIOS: " + c.want));
    }
}

TEST_F(BiosTest, FindsStringsWithinTheArea) {
    mem.put(kBiosAreaAddr + 0x1234, std::string("S2912\0", 6));
    mem.put(kBiosAreaAddr + 0xFFFE, "XY");  // Y lies at 0xFFFFF, outside
    Hal::Bios bios;
    unsigned off = 99;
    EXPECT_TRUE(bios.findString("S2912", off));
    EXPECT_EQ(0x1234u, off);
    off = 99;
    // "XY" fails because Y sits at the area's last byte, which the lookup treats as outside. "X"
    // alone is found at 0xFFFE.
    EXPECT_FALSE(bios.findString("XY", off));
    EXPECT_TRUE(bios.findString("X", off));
    EXPECT_EQ(0xFFFEu, off);
    off = 99;
    EXPECT_FALSE(bios.findString("", off));
    EXPECT_FALSE(bios.findString(nullptr, off));
    // A failed lookup, including one for an empty or null string, leaves off unchanged.
    EXPECT_EQ(99u, off);

    std::string s = "old";
    EXPECT_EQ(0, bios.getString(s, 0x1234));
    EXPECT_EQ("S2912", s);
    EXPECT_EQ(0, bios.getString(s, 0xFFFE));
    EXPECT_EQ("X", s);
    // Offset 0xFFFF is refused with -1 and a warning, and s keeps its last value.
    EXPECT_EQ(-1, bios.getString(s, 0xFFFF));
    EXPECT_EQ("X", s);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_WARNING, "offset value too big "));
}

TEST_F(BiosTest, AmiProjectTagStandsAtItsAddress) {
    struct {
        uint32_t at;
        bool found;
    } const cases[] = {{0xFF4EC, true}, {0xFF4ED, true}, {0xFF4EE, false}, {0xFF4EB, false}};
    for (auto const& c : cases) {
        mem.clear(0xFF400, 0x200);
        mem.put(c.at, "PRJ4711");
        Hal::Bios bios;
        EXPECT_EQ(c.found, bios.findAMIProjectTag("PRJ4711")) << std::hex << c.at;
        EXPECT_FALSE(bios.findAMIProjectTag(""));
    }
}

TEST_F(BiosTest, ReadClipsToTheAreaAndWriteChangesNothing) {
    for (unsigned i = 0; i < 0x100; ++i) {
        mem.put(kBiosAreaAddr + 0xFF00 + i, std::string(1, char(i)));
    }
    Hal::Bios bios;
    std::vector<unsigned char> a, b;
    // A read of 0x200 bytes from 0xFF00 is clipped to 0xFF bytes, again leaving out the last byte
    // of the area, so the last value read is 0xFE. Reading twice gives the same bytes.
    EXPECT_EQ(0xFF, bios.read(a, 0xFF00, 0x200));
    EXPECT_EQ(0xFF, bios.read(b, 0xFF00, 0x200));
    EXPECT_EQ(a, b);
    EXPECT_EQ(0xFE, a.back());
    EXPECT_EQ(3, bios.read(a, 0xFF10, 3));
    EXPECT_EQ((std::vector<unsigned char>{0x10, 0x11, 0x12}), a);
    EXPECT_EQ(0, bios.read(a, 0xFFFF, 4));
    EXPECT_TRUE(a.empty());
    a.assign(3, 1);
    EXPECT_EQ(0, bios.read(a, 0x10000, 4));
    EXPECT_TRUE(a.empty());
    a.assign(3, 1);
    // A length of -1 reads nothing and empties the vector, as do offsets at or past 0xFFFF.
    EXPECT_EQ(0, bios.read(a, 0, -1));
    EXPECT_TRUE(a.empty());

    // write reports 0 and the memory keeps its old bytes 0x10 0x11.
    EXPECT_EQ(0, bios.write(std::vector<unsigned char>{1, 2}, 0xFF10));
    EXPECT_EQ(std::string("\x10\x11", 2), mem.get(kBiosAreaAddr + 0xFF10, 2));
}

TEST(Bios, DeviceThatCannotBeOpenedOrMapped) {
    HalTest::FixtureRoot root;
    // No /dev/mem exists in the fresh root, so construction throws the read error.
    EXPECT_THROW(Hal::Bios(), Hal::BiosRdErr);
    // A directory opens read-only but maps as nothing.
    std::filesystem::create_directories(root.file("/dev/mem"));
    EXPECT_THROW(Hal::Bios(), Hal::BiosMapErr);
}

TEST_F(BiosTest, LinuxBiosRevisionFromTheTable) {
    using HalTest::le32;
    using HalTest::linuxBiosTable;
    std::string const kUn = "Unavailable";
    std::string const kMemErr = "Memory access error, unable to get BIOS info";
    // Each image ends the memory file, so that a walk past it meets its end.
    struct {
        char const* what;
        uint32_t at;
        std::string bytes;
        std::string want;
        std::string line;
    } const cases[] = {
        {"no records", 0x500, linuxBiosTable({}), "LinuxBIOS  ", "BIOS Rev: LinuxBIOS  "},
        {"version", 0x500, linuxBiosTable({{kLbVersion, std::string("1.0\0", 4)}}), "LinuxBIOS 1.0 ", ""},
        {"both texts, others skipped", 0x10,
         linuxBiosTable({{1, "skip"}, {kLbExtraVersion, "x"}, {kLbVersion, std::string("2.0\0zz", 6)}}),
         "LinuxBIOS 2.0 x", ""},
        {"a later record replaces", 0x10, linuxBiosTable({{kLbVersion, "1"}, {kLbVersion, "2"}}),
         "LinuxBIOS 2 ", ""},
        {"signature at the end of the scan", 0xFFFF, linuxBiosTable({{kLbVersion, "9"}}), "LinuxBIOS 9 ", ""},
        {"past the scan", 0x10000, linuxBiosTable({}), kUn, "LinuxBIOS table not found"},
        {"bad checksum", 0x500, linuxBiosTable({}, false), kUn, "LinuxBIOS table header corrupted"},
        {"header cut short", 0x500, linuxBiosTable({}).substr(0, 20), kUn,
         "LinuxBIOS table header corrupted"},
        {"short record ends the walk", 0x500,
         linuxBiosTable({{kLbVersion, "1.0"}, {7, "", 4}, {kLbExtraVersion, "never"}}), "LinuxBIOS 1.0 ", ""},
        {"size 0 ends the walk", 0x500, linuxBiosTable({}, true, 2) + le32(kLbVersion) + le32(0),
         "LinuxBIOS  ", ""},
        {"count past the data", 0x500, linuxBiosTable({{kLbVersion, "1"}}, true, 2), kUn, kMemErr},
        {"text past the data", 0x500, linuxBiosTable({{kLbVersion, "1", 0x1000}}), kUn, kMemErr},
        {"skip past the data", 0x500, linuxBiosTable({{3, "", 0xFFFFFFF0}}), kUn, kMemErr},
    };
    for (auto const& c : cases) {
        // Each image ends the memory file at c.at + c.bytes.size(), so a walk past its data meets
        // end of file.
        HalTest::PhysMemImage image(mem.path(), c.at + c.bytes.size());
        image.put(c.at, c.bytes);
        log.clear();
        Hal::Bios bios;
        std::string rev;
        bios.getLinuxBiosRev(rev);
        EXPECT_EQ(c.want, rev) << c.what;
        if (!c.line.empty()) {
            // The result has the form "LinuxBIOS <version> <extra>", with the texts cut at a NUL;
            // an empty version gives two spaces. A failure is logged as a warning and a success as
            // info.
            EXPECT_TRUE(log.has(c.want == kUn ? Hal::LOG_LVL_WARNING : Hal::LOG_LVL_INFO, c.line)) << c.what;
        }
    }
}

TEST_F(BiosTest, LinuxBiosScanSkipsFourBytesAfterAPrintableOne) {
    struct {
        std::string lead;
        bool found;
    } const cases[] = {
        {std::string("\0\0\0", 3), true},
        {std::string("\0a", 2), false},  // "aLBI" swallows the signature
        {"abcd", true},
    };
    for (auto const& c : cases) {
        mem.clear(0, 0x100);
        // After a printable byte the scan jumps four bytes. With "\0a", the 'a' at 0x41 sends the
        // scan to 0x45, past the table starting at 0x42. With "abcd", the 'a' at 0x40 lands the
        // scan exactly on 0x44.
        mem.put(0x40, c.lead + HalTest::linuxBiosTable({{kLbVersion, "3"}}));
        Hal::Bios bios;
        std::string rev;
        bios.getLinuxBiosRev(rev);
        EXPECT_EQ(c.found ? "LinuxBIOS 3 " : "Unavailable", rev);
    }
}

TEST(Bios, LinuxBiosWithoutMemoryDevice) {
    HalTest::FixtureRoot root;
    HalTest::LogLines log;
    std::string rev;
    {
        HalTest::PhysMemImage mem(root.file("/dev/mem"));
        Hal::Bios bios;
        // The memory file is removed after construction, so getLinuxBiosRev must open it when
        // called. It fails with "Unavailable" and a warning.
        std::remove(mem.path().c_str());
        bios.getLinuxBiosRev(rev);
    }
    EXPECT_EQ("Unavailable", rev);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_WARNING, "Memory access error, unable to get BIOS info"));
}

}  // namespace
