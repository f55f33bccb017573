/*
 * Tests the routines that read firmware versions out of image file names and scan a firmware
 * directory for the newest image of one kind. FPGA build versions pack four dotted fields one byte
 * each, and major/minor versions pack two fields into 16 bits. The scan tests are table driven:
 * each listing names the files to create under the fixture's root, the version the scan must
 * return and the path it must report. Each listing rebuilds its directory so that files from
 * earlier listings never take part. Failure paths are checked through the level-3 and level-6
 * lines the fixture's log collects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FwmFixture.h"
#include "fwm/fwm_internal.h"

namespace {

using HalTest::FwmFixture;

using FwmImagesTest = FwmFixture;

TEST(FwmVersionText, BuildVersions) {
    HalTest::FwmLog log;
    struct Case {
        FWM_FPGA_T kind;
        char const* text;
        uint32_t version;
    };
    // A result of zero stands for no version: too few fields before the next delimiter, no
    // delimiter, or empty text. Text before the delimiter, such as "#20 qbrxe_virtex", is skipped.
    const Case cases[] = {
        {1, "qbrx_v1.2.3.4.bit", 0x01020304},
        {1, "qbrx_virtex_v10.0.200.1_20190101", 0x0A00C801},
        {2, "trq_ver1a.2.b.ff.bit", 0x1A020BFF},
        {3, "trq24_v1.2.3.4", 0x01020304},
        // Junk after the first delimiter, a version after the second.
        {1, "qbrx_vjunk_v9.8.7.6.bit", 0x09080706},
        {1, "qbrx_v1.2.3_v", 0},
        {1, "qbrx.bit", 0},
        {1, "", 0},
        {6, "#20 qbrxe_virtex_v1.2.3.4_x", 0x01020304},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(extract_fpga_build_ver(c.kind, c.text, get_fpga_ver_delimiter(c.kind)), c.version) << c.text;
    }
    log.clear();
    extract_fpga_build_ver(1, "a_vb_v1.2.3.4", "_v");
    // The first "_v" is followed by "b", which yields nothing, so the fields come from the second
    // "_v". The exact level-6 sequence is pinned here, including the repeated build line, which
    // prints 0x01020304 in hexadecimal without leading zeros.
    EXPECT_EQ(log.at(6), (std::vector<std::string>{"extract_fpga_build_ver - major: 1 minor: 2 maintenance: 3 lab: 4",
                                                   "extract_fpga_build_ver - Build: 1020304",
                                                   "extract_fpga_build_ver - Build: 1020304"}));
    // A null text gives zero rather than a crash.
    EXPECT_EQ(extract_fpga_build_ver(1, nullptr, "_v"), 0u);
    // With an empty delimiter the fields are read from the start of the text, so a leading
    // non-digit, as in the next line, gives zero.
    EXPECT_EQ(extract_fpga_build_ver(1, "1.2.3.4", ""), 0x01020304u);
    EXPECT_EQ(extract_fpga_build_ver(1, "x1.2.3.4", ""), 0u);
}

// The format is a scanf-style pattern with two %hhd fields. The first field fills the high byte
// and the second the low byte, both read as decimal, so "1.10" gives 0x010A. The separator in the
// format must match the name's, as "%hhd_%hhd" does for "4_5". "lop.hex" has no "-", so it gives
// zero.
TEST(FwmVersionText, MajorMinorVersions) {
    HalTest::FwmLog log;
    struct Case {
        char const* text;
        char const* delimiter;
        char const* format;
        uint16_t version;
    };
    const Case cases[] = {
        {"arm-fpga-loader_v1.02.hex", "_v", "%hhd.%hhd", 0x0102},
        {"FPGAProgrammer_4_5.hex", "_", "%hhd_%hhd", 0x0405},
        {"lop-blade-1.10.hex", "-", "%hhd.%hhd", 0x010A},
        {"mibrel-fpga-loader-2.3.hex", "-", "%hhd.%hhd", 0x0203},
        {"lop.hex", "-", "%hhd.%hhd", 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(extract_major_minor_ver(c.text, c.delimiter, c.format), c.version) << c.text;
    }
}

// Of kinds 0 through 8, only 1, 2, 3, 6 and 7 have a prefix and a delimiter. Kind 7 shares "qbrx"
// with kind 1, and kind 2 alone uses "_ver". Null-ness is compared first, and the strings only
// when both sides are non-null, so a mismatch fails without dereferencing null.
TEST(FwmImageNames, FpgaPrefixesAndDelimiters) {
    const char* const prefixes[] = {nullptr, "qbrx", "trq", "trq24", nullptr, nullptr, "qbrxe", "qbrx", nullptr};
    const char* const delimiters[] = {nullptr, "_v", "_ver", "_v", nullptr, nullptr, "_v", "_v", nullptr};
    for (FWM_FPGA_T kind = 0; kind <= 8; ++kind) {
        char const* p = get_fpga_bitstream_prefix(kind);
        char const* d = get_fpga_ver_delimiter(kind);
        EXPECT_EQ(p == nullptr, prefixes[kind] == nullptr) << kind;
        EXPECT_EQ(d == nullptr, delimiters[kind] == nullptr) << kind;
        if (p != nullptr && prefixes[kind] != nullptr) {
            EXPECT_STREQ(p, prefixes[kind]) << kind;
            EXPECT_STREQ(d, delimiters[kind]) << kind;
        }
    }
}

// One listing of a directory and the image the scan must pick.
struct Listing {
    // Label printed with any failure of this listing.
    char const* what;
    std::vector<std::string> names;
    // Version the scan must return; zero when no image qualifies.
    uint32_t version;
    char const* chosen;  // name of the chosen image; null when none
};

TEST_F(FwmImagesTest, NewestFpgaImageIsTheHighestVersion) {
    char const* const dir = "/usr/firmware/blade";
    const Listing listings[] = {
        // The name that sorts last holds the older version.
        {"9 beside 10", {"qbrx_v9.0.0.1.bit", "qbrx_v10.0.0.1.bit"}, 0x0A000001, "qbrx_v10.0.0.1.bit"},
        {"names sorted like versions", {"qbrx_v1.0.0.1.bit", "qbrx_v1.0.0.2.bit"}, 0x01000002, "qbrx_v1.0.0.2.bit"},
        {"equal versions", {"qbrx_v1.0.0.2.bit", "qbrx_v1.0.0.2b.bit"}, 0x01000002, "qbrx_v1.0.0.2b.bit"},
        {"0.0.0.0 passed over", {"qbrx_v1.0.0.1.bit", "qbrx_x_v0.0.0.0.bit"}, 0x01000001, "qbrx_v1.0.0.1.bit"},
        {"junk then a version", {"qbrx_vjunk_v2.0.0.0.bit"}, 0x02000000, "qbrx_vjunk_v2.0.0.0.bit"},
        {"other prefixes ignored", {"trq_v9.0.0.0.bit", "aqbrx_v9.0.0.0.bit", "qbrx_v1.1.1.1"}, 0x01010101,
         "qbrx_v1.1.1.1"},
        {"no image", {"readme.txt"}, 0, nullptr},
    };
    for (Listing const& l : listings) {
        // Each listing starts from an empty directory.
        std::filesystem::remove_all(root.file(dir));
        std::filesystem::create_directories(root.file(dir));
        for (std::string const& n : l.names) {
            put(std::string(dir) + "/" + n, "#20 image");
        }
        char path[256];
        // Filling the buffer with '?' makes an unwritten or unterminated path show up as a
        // mismatch rather than pass by chance.
        std::memset(path, '?', sizeof path);
        EXPECT_EQ(get_fpga_disk_ver(FWM_FPGA_QBRX, path, sizeof path, dir), l.version) << l.what;
        // When nothing is chosen, the path still holds the directory followed by "/".
        std::string const expect = std::string(dir) + "/" + (l.chosen != nullptr ? l.chosen : "");
        EXPECT_EQ(std::string(path), expect) << l.what;
    }

    // TRQ versions are hexadecimal.
    put("/usr/firmware/trq/trq_ver1.2.3.a.bit");
    // A null path with size zero asks for the version alone. Kind TRQ reads "1.2.3.a" as 1, 2, 3
    // and 0x0A, which gives 0x0102030A.
    EXPECT_EQ(get_fpga_disk_ver(FWM_FPGA_TRQ, nullptr, 0, "/usr/firmware/trq"), 0x0102030Au);
}

// A kind with no prefix returns zero before writing the path or logging anything. A missing
// directory gives one level-3 line that starts with the routine name and carries the system error
// text.
TEST_F(FwmImagesTest, FpgaScanFailures) {
    char path[16] = "untouched";
    EXPECT_EQ(get_fpga_disk_ver(FWM_FPGA_PIC, path, sizeof path, "/usr/firmware"), 0u);
    EXPECT_STREQ(path, "untouched");
    EXPECT_TRUE(log.all().empty());

    EXPECT_EQ(get_fpga_disk_ver(FWM_FPGA_QBRX, path, sizeof path, "/usr/firmware/none"), 0u);
    auto errors = log.at(3);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(errors[0].rfind("get_fpga_disk_ver:", 0), 0u);
    EXPECT_NE(errors[0].find(" - scanddir error: No such file or directory"), std::string::npos);

    // A path longer than the buffer is cut to it.
    put("/usr/firmware/q/qbrx_v1.2.3.4.bit");
    EXPECT_EQ(get_fpga_disk_ver(FWM_FPGA_QBRX, path, sizeof path, "/usr/firmware/q"), 0x01020304u);
    // The 16-byte buffer holds 15 characters and a terminator, so "/usr/firmware/q" is kept and
    // the file name is cut off, while the version is still returned.
    EXPECT_STREQ(path, "/usr/firmware/q");
}

TEST_F(FwmImagesTest, NewestMajorMinorImage) {
    for (char const* n : {"lop-9.00.hex", "lop-10.00.hex", "lop-1.99.hex", "lopx.hex", "zrq-20.00.hex"}) {
        put(std::string("/usr/firmware/") + n, ":00000001FF\n");
    }
    char path[256];
    EXPECT_EQ(get_major_minor_disk_ver(path, sizeof path, "lop", "-", "%hhd.%hhd"), 0x0A00);
    EXPECT_STREQ(path, "/usr/firmware/lop-10.00.hex");
    EXPECT_EQ(get_major_minor_disk_ver(path, sizeof path, "zrq", "-", "%hhd.%hhd"), 0x1400);
    EXPECT_EQ(get_major_minor_disk_ver(path, sizeof path, "FPGAProgrammer", "_", "%hhd_%hhd"), 0);
    EXPECT_STREQ(path, "/usr/firmware/");

    log.clear();
    EXPECT_EQ(get_major_minor_disk_ver(path, sizeof path, nullptr, "-", "%hhd.%hhd"), 0);
    auto errors = log.at(3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("get_major_minor_disk_ver:"), std::string::npos);
    EXPECT_NE(errors[0].find(" - invalid prefix"), std::string::npos);
}

// A BIOS version is the digits after the prefix and "-", read as one decimal number with dots
// dropped, so "1.02.003" gives 102003. These cases accept two dots but reject one dot, four dots,
// a letter, and values above 9999999. When versions tie, the name that sorts later is kept. When
// nothing qualifies, the path comes back empty, unlike in the FPGA and major/minor scans.
TEST_F(FwmImagesTest, HighestBiosImage) {
    const Listing listings[] = {
        {"names sorted like versions", {"zembal-bios-102003.rom", "zembal-bios-102010.rom"}, 102010,
         "zembal-bios-102010.rom"},
        {"names sorted against versions", {"zembal-bios-a-102010.rom", "zembal-bios-b-102003.rom"}, 102010,
         "zembal-bios-a-102010.rom"},
        {"dots between groups", {"zembal-bios-1.02.003.rom", "zembal-bios-100000.rom"}, 102003,
         "zembal-bios-1.02.003.rom"},
        {"equal numbers", {"zembal-bios-1.0.2010.rom", "zembal-bios-102010.rom"}, 102010, "zembal-bios-102010.rom"},
        {"four dots", {"zembal-bios-1.0.2.0.1.rom", "zembal-bios-5.rom"}, 5, "zembal-bios-5.rom"},
        {"a letter", {"zembal-bios-1020x3.rom", "zembal-bios-5.rom"}, 5, "zembal-bios-5.rom"},
        {"one dot", {"zembal-bios-10.2003.rom", "zembal-bios-5.rom"}, 5, "zembal-bios-5.rom"},
        {"above 9999999", {"zembal-bios-10000000.rom", "zembal-bios-5.rom"}, 5, "zembal-bios-5.rom"},
        {"no version", {"zembal-bios-0.rom", "zembal-bios.rom", "zembal-bios-", "zembal-bios-.rom"}, 0, nullptr},
    };
    for (Listing const& l : listings) {
        std::filesystem::remove_all(root.file(FWM_FIRMWARE_DIR));
        std::filesystem::create_directories(root.file(FWM_FIRMWARE_DIR));
        for (std::string const& n : l.names) {
            put("/usr/firmware/" + n);
        }
        // A file with another prefix and a version larger than any case must never be chosen.
        put("/usr/firmware/other-bios-9999999.rom");
        char path[256];
        log.clear();
        EXPECT_EQ(get_bios_disk_ver(path, sizeof path, "zembal-bios"), l.version) << l.what;
        EXPECT_EQ(std::string(path), l.chosen != nullptr ? "/usr/firmware/" + std::string(l.chosen) : "") << l.what;
    }

    // With only rejected names present, each one gets its own level-6 "Ignored" line, and the
    // summary reports 0 with nothing in the parentheses.
    std::filesystem::remove_all(root.file(FWM_FIRMWARE_DIR));
    put("/usr/firmware/zembal-bios-1.0.2.0.1.rom");
    put("/usr/firmware/zembal-bios-1020x3.rom");
    put("/usr/firmware/zembal-bios-10.2003.rom");
    put("/usr/firmware/zembal-bios-10000000.rom");
    char path[256];
    log.clear();
    EXPECT_EQ(get_bios_disk_ver(path, sizeof path, "zembal-bios"), 0u);
    for (char const* n :
         {"zembal-bios-1.0.2.0.1.rom", "zembal-bios-1020x3.rom", "zembal-bios-10.2003.rom", "zembal-bios-10000000.rom"}) {
        EXPECT_TRUE(log.has(6, std::string("get_bios_disk_ver - invalid version format: ") + n + ". Ignored."))
            << n;
    }
    EXPECT_TRUE(log.has(6, "get_bios_disk_ver - Highest disk version: 0()"));

    log.clear();
    // A null path with a non-zero size returns zero and logs at level 3.
    EXPECT_EQ(get_bios_disk_ver(nullptr, 256, "zembal-bios"), 0u);
    EXPECT_TRUE(log.has(3, " - invalid NULL pointer parameter"));
}

// The CPLD number, the text between the prefix and the first dot, follows C's base prefixes:
// "0x12" is 18, "012" is octal 10, and "26" is decimal. A name with no number gives zero and
// leaves the directory in the path.
TEST_F(FwmImagesTest, CpldImage) {
    struct Case {
        char const* what;
        std::vector<std::string> names;
        uint32_t version;
        char const* path;
    };
    const Case cases[] = {
        {"hexadecimal", {"ostravin-cpld-0x12.jed"}, 18, "/usr/firmware/ostravin-cpld-0x12.jed"},
        {"octal", {"ostravin-cpld-012.jed"}, 10, "/usr/firmware/ostravin-cpld-012.jed"},
        {"decimal before the first dot", {"ostravin-cpld-26.v2.jed"}, 26, "/usr/firmware/ostravin-cpld-26.v2.jed"},
        // The name that sorts first holds the older version.
        {"two images", {"ostravin-cpld-0x21.jed", "ostravin-cpld-0x22.jed"}, 0x22,
         "/usr/firmware/ostravin-cpld-0x22.jed"},
        {"no dash before the dot", {"ostravin-cpld-x", "ostravin-cpld-.jed"}, 0, "/usr/firmware/"},
    };
    for (Case const& c : cases) {
        std::filesystem::remove_all(root.file(FWM_FIRMWARE_DIR));
        for (std::string const& n : c.names) {
            put("/usr/firmware/" + n);
        }
        // Another prefix with a higher version is added to every case so that matching on the
        // prefix is tested too.
        put("/usr/firmware/other-cpld-0x99.jed");
        char path[256];
        EXPECT_EQ(get_cpld_disk_ver(path, sizeof path, "ostravin-cpld-"), c.version) << c.what;
        EXPECT_STREQ(path, c.path) << c.what;
    }
    // A null path with size zero returns zero.
    EXPECT_EQ(get_cpld_disk_ver(nullptr, 0, "ostravin-cpld-"), 0u);

    std::filesystem::remove_all(root.file(FWM_FIRMWARE_DIR));
    log.clear();
    char path[256];
    EXPECT_EQ(get_cpld_disk_ver(path, sizeof path, "ostravin-cpld-"), 0u);
    // Unlike the FPGA scan, a missing directory is reported here at level 6.
    EXPECT_TRUE(log.has(6, " - scanddir error: "));
}

}  // namespace
