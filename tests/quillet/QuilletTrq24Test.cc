// quillet on a TRQ24 box: the model selection, BAR 0's window on a sparse
// "/dev/mem", the displays of both cores, the checks of typed register
// offsets and the writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GoldenFile.h"
#include "QuilletKit.h"
#include "TestFiles.h"
#include "tools/quillet/Trq24.h"

namespace {

using QuilletTest::occurrences;
using QuilletTest::Outcome;
using QuilletTest::Printed;
using QuilletTest::printedBy;

// The model selection's line on a TRQ24 box, printed before any command output.
std::string const kFound = "found TRQ24 pci dev at 0:7.0\n";

class QuilletTrq24Test : public QuilletTest::Trq24Fixture {
protected:
    // What a command printed after the model selection's line.
    std::string shown(std::vector<std::string> const& args, int status = 0) {
        // Checks the status and the leading line. If the output is shorter than that line, it
        // returns the output whole so a failed check still shows what was printed.
        Outcome const r = run(args);
        EXPECT_EQ(r.status, status) << args[0];
        EXPECT_EQ(r.out.compare(0, kFound.size(), kFound), 0) << r.out;
        return r.out.size() >= kFound.size() ? r.out.substr(kFound.size()) : r.out;
    }
};

TEST_F(QuilletTrq24Test, ThePlatformLineChoosesTheModel) {
    struct Case {
        char const* name;
        std::string platform;  // empty: no file
        bool trq24;
        size_t lookups;
    };
    // Only a line whose key is exactly "platform" counts. A Q916 or Q852 value selects TRQ24, even
    // with a suffix or 3000 trailing characters. Each matching line makes one lookup and one found
    // line.
    std::vector<Case> const cases = {
        {"Q916", "platform=Q916\n", true, 1},
        {"Q852 with a suffix", "host=x\nplatform=Q852-2\n", true, 1},
        {"another box", "platform=K586\nhost=Q916\n", false, 0},
        {"no file", "", false, 0},
        {"not the platform key", "platformx=Q916\n", false, 0},
        {"long value", "platform=Q916" + std::string(3000, 'X') + "\n", true, 1},
        {"twice", "platform=Q916\nplatform=Q852\n", true, 2},
    };
    HalTools::FwmCalls const table = fwm.table();
    for (Case const& c : cases) {
        // Drops the tool's process-wide state, so each case selects the model afresh.
        Quillet::quillet_forget();
        fwm.clear();
        if (c.platform.empty()) {
            ::unlink(root.file("/PLATFORM").c_str());
        } else {
            root.write("/PLATFORM", c.platform);
        }
        // Called directly rather than through run(), so the model and the mapping stay in this
        // process for trq_model() and trq24_mapped() to report.
        Printed const p = printedBy([&table] { Quillet::trq_detect_model(table); });
        EXPECT_EQ(Quillet::trq_model() == Quillet::TRQ24, c.trq24) << c.name;
        EXPECT_EQ(fwm.calls(), std::vector<std::string>(c.lookups, "get_pci_dev 1 0xb7b7 0x0010")) << c.name;
        EXPECT_EQ(occurrences(p.out, kFound), c.lookups) << c.name;
        EXPECT_EQ(Quillet::trq24_mapped(), c.trq24) << c.name;
    }
}

TEST_F(QuilletTrq24Test, WithoutAUsableWindowEveryCommandIsRefused) {
    struct Case {
        char const* name;
        bool present;
        uint32_t size;
        bool mem;
        std::string out;
        std::string err;
    };
    // A missing device, a 65536-byte BAR too small for the tables, and a missing "/dev/mem" all
    // end in the same map failure and exit 255. None of them falls back to the parallel port.
    std::vector<Case> const cases = {
        {"no device", false, QuilletTest::kBarSize, true, "",
         "quillet: no TRQ24 FPGA (PCI b7b7:0010) on this box\n"},
        {"window smaller than the tables", true, 0x10000, true, kFound,
         "quillet: BAR 0 of the TRQ24 (65536 bytes) is smaller than its tables\n"},
        {"no /dev/mem", true, QuilletTest::kBarSize, false, kFound,
         "quillet: cannot open /dev/mem: No such file or directory\n"},
    };
    for (Case const& c : cases) {
        fwm.pciDevs.clear();
        if (c.present) {
            fwm.pciDevs[kTrq24Device] = trq24Device(c.size);
        }
        if (!c.mem) {
            ::unlink(root.file("/dev/mem").c_str());
        }
        Outcome const r = run({"read", "version"});
        EXPECT_EQ(r.out, c.out + "Unable to map TRQ PCI base.\n") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, 255) << c.name;
        EXPECT_TRUE(r.events.empty()) << c.name;
    }
}

TEST_F(QuilletTrq24Test, RegistersOfTheDevice) {
    setWord(0x08, 0x02010304);
    setWord(0x10, 0xBEEF);
    EXPECT_EQ(shown({"read", "version"}), "TRQ24 verson is 2.1.3.4");
    EXPECT_EQ(shown({"read", "irq_mask"}), "TRQ24 irq_mask register is 0xbeef");
}

TEST_F(QuilletTrq24Test, RegistersOfBothCores) {
    // Core 1's parse registers sit 0x400 above core 0's: 0x9808, 0x980C. Core 0's inxform 0x11F03
    // shows mirror 1, threshold 0x1f and both footers. Core 1's 0x100 shows threshold 0x01. In
    // hgx, 5<<7|1 on core 0 gives source mod 5 enabled, and 9<<7 at 0x17004 gives core 1 dest mod
    // 9, not enabled.
    setWord(0x9404, 5u << 21 | 3u << 16 | 9u << 5 | 2u);
    setWord(0x9808, 1);
    setWord(0x940C, 12);
    setWord(0x980C, 13);
    setWord(0x9410, 7);
    setWord(0x9C00, 0x11F03);
    setWord(0xA000, 0x00100);
    setWord(0x9C08, 5u << 7 | 1u);
    setWord(0x17004, 9u << 7);
    setWord(0xE000, 0x10A01);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    std::vector<Case> const cases = {
        {{"read", "pmatch"},
         "TRQ pmatch for core 0: 0x00a30122 (mask 5,3 match 9,2)\nTRQ pmatch for core 1: 0x00000000 (mask "
         "0,0 "
         "match 0,0)\n"},
        {{"read", "pctl"}, "TRQ core 0 parse_ctl: passthru=0\nTRQ core 1 parse_ctl: passthru=1\n"},
        {{"read", "pcnt"}, "TRQ core 0 parse cnt: 12\nTRQ core 1 parse cnt: 13\n"},
        {{"read", "poverflow"}, "TRQ parse overflow cnt: 7\nTRQ parse overflow cnt: 0\n"},
        {{"footer"},
         "TRQ core 0 inxform ctl: mirror=1, full_thresh=0x1f, trace_ftr=1, hg_ftr=1\n"
         "TRQ core 1 inxform ctl: mirror=0, full_thresh=0x01, trace_ftr=0, hg_ftr=0\n"},
        {{"emirror"},
         "TRQ core 0 egxform_ctl: mirror=1, full_thresh=0x0a, passthru=1\n"
         "TRQ core 1 egxform_ctl: mirror=0, full_thresh=0x00, passthru=0\n"},
        {{"read", "hgx"},
         "TRQ core 0 ingress transform higig src mod id 5 (enable 1), egress higig dest mod id 0(enable 0).\n"
         "TRQ core 1 ingress transform higig src mod id 0 (enable 0), egress higig dest mod id 9(enable "
         "0).\n"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(shown(c.args), c.out) << c.args.back();
    }
    // On TRQ24, imirror prints the same display as footer.
    EXPECT_EQ(shown({"imirror"}), shown({"footer"}));
}

TEST_F(QuilletTrq24Test, MacRegistersOfBothCoresInFourGroups) {
    setWord(0x2470, 0x1234);
    // The name is matched without regard to case. There are four groups of 29 registers each, 116
    // lines. 0x2470 closes core 1's network group and 0x6470 closes core 1's platform group.
    std::string const out = shown({"read", "MAC"});
    EXPECT_EQ(occurrences(out, "address: 0x"), 4u * 29u);
    size_t const g0 = out.find("TRQ core 0 network mac register:\naddress: 0x400, value 0x0.\n");
    size_t const g1 = out.find("TRQ core 1 network mac register:\n");
    size_t const g2 = out.find("TRQ core 0 platform mac register:\n");
    size_t const g3 = out.find("TRQ core 1 platform mac register:\n");
    EXPECT_EQ(g0, 0u);
    EXPECT_LT(g1, g2);
    EXPECT_LT(g2, g3);
    EXPECT_NE(out.find("address: 0x2470, value 0x1234.\nTRQ core 0 platform"), std::string::npos);
    std::string const tail = "address: 0x6470, value 0x0.\n";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(QuilletTrq24Test, TypedRegisterOffsetsInEachBase) {
    setWord(0x10, 0x55);
    setWord(0xFFFFC, 0x66);
    // 1048572 is 0xFFFFC, the highest offset accepted. "020" is read as octal 16, the same
    // register as 0x10.
    EXPECT_EQ(shown({"read", "0x10"}), "Register:0x00000010: Value:0x00000055\n");
    EXPECT_EQ(shown({"read", "1048572"}), "Register:0x000ffffc: Value:0x00000066\n");
    EXPECT_EQ(shown({"read", "020"}), "Register:0x00000010: Value:0x00000055\n");
    EXPECT_EQ(shown({"write", "-j", "0x20", "0x1234abcd"}), "");
    EXPECT_EQ(word(0x20), 0x1234abcdu);
    // Decimal 4294967295 is the largest 32-bit word, 0xFFFFFFFF.
    EXPECT_EQ(shown({"write", "-j", "36", "4294967295"}), "");
    EXPECT_EQ(word(0x24), 0xFFFFFFFFu);
}

TEST_F(QuilletTrq24Test, DestinationWritesGoToBothCoresWithinTheirLimits) {
    EXPECT_EQ(shown({"write", "-j", "dest", "10", "3", "1", "4"}), "");
    for (uint32_t core : {0x3B000u, 0xBB000u}) {
        EXPECT_EQ(word(core + 0x24), 0u);
        for (uint32_t slot = 10; slot < 14; ++slot) {
            EXPECT_EQ(word(core + 4 * slot), 0x61u) << std::hex << core << " " << slot;
        }
        EXPECT_EQ(word(core + 0x38), 0u);
    }
    // With no count, one slot is written: module 2, port 3 gives 2<<5|3 = 0x43 in slot 20 only.
    EXPECT_EQ(shown({"write", "-j", "DEST", "20", "2", "3"}), "");
    EXPECT_EQ(word(0xBB000 + 4 * 20), 0x43u);
    EXPECT_EQ(word(0xBB000 + 4 * 21), 0u);
    // The table's last slots, and none past them.
    EXPECT_EQ(shown({"write", "-j", "dest", "60", "15", "3", "4"}), "");
    EXPECT_EQ(word(0x3B000 + 4 * 63), 0x1E3u);
    EXPECT_EQ(word(0xBB000 + 4 * 60), 0x1E3u);
    EXPECT_EQ(word(0x3B000 + 4 * 64), 0u);
}

TEST_F(QuilletTrq24Test, WriteUsage) {
    std::string const usage = HalTest::readFile(HalTest::goldenPath(__FILE__, "quillet_usage.txt"));
    // "write -H" prints the general usage followed by the write-only lines.
    EXPECT_EQ(shown({"write", "-H"}),
              usage +
                  "\t------ Warning ----- For Diagnose only and at your own risk! ------\n"
                  "\tACT=write -j reg_offset reg_value\n"
                  "\tACT=write -j TBL=dest idx module port [num_of_entry]\n\n");
}

TEST_F(QuilletTrq24Test, TableReadsByOffsetKeepToTheirTables) {
    // C2H core 0 is at 0x21000 and core 1 at 0x23000. 0x3AB shows as [03,ab] and slot 1023's 0x1CD
    // ends core 1's block. 24 entries per core make 48 in all.
    setWord(0x21000 + 4 * 1000, 0x3AB);
    setWord(0x23000 + 4 * 1023, 0x1CD);
    std::string const c2h = shown({"read", "c2h", "1000", "24"});
    std::string const core0 =
        "=== TRQ C2H Table for core 0 offset: 1000, length: 24\n1000:\t[03,ab] [00,00] ";
    EXPECT_EQ(c2h.substr(0, core0.size()), core0);
    EXPECT_NE(c2h.find("\n=== TRQ C2H Table for core 1 offset: 1000, length: 24\n1000:\t[00,00] "),
              std::string::npos);
    std::string const end = "[01,cd] \n";
    EXPECT_EQ(c2h.substr(c2h.size() - end.size()), end);
    EXPECT_EQ(occurrences(c2h, "] "), 48u);

    std::string const lkup = shown({"read", "lkup", "8000", "192"});
    // Eight words per labelled line gives 192/8 = 24 labels per core.
    EXPECT_EQ(occurrences(lkup, "]):  "), 2u * 192u / 8u);
    EXPECT_NE(lkup.find("8000([122,1,00]):  [00,0,00] "), std::string::npos);

    // Core 1's destination slot 63 = 3<<5|2 shows as [03,02], the last entry.
    setWord(0xBB000 + 4 * 63, 3u << 5 | 2u);
    std::string const dest = shown({"read", "dest", "56", "8"});
    EXPECT_NE(dest.find("=== TRQ DEST Table for core 1 offset: 56, length: 8\n0056:\t"), std::string::npos);
    EXPECT_EQ(dest.substr(dest.size() - 9), "[03,02] \n");
}

TEST_F(QuilletTrq24Test, WholeTables) {
    // Slot 33 of core 0's EGXFORM table at 0xF000 shows as [01,1,01], second on the 0032 line.
    // 8192 words at eight to a line make 1024 lines per core.
    setWord(0xF000 + 4 * 33, 1u << 6 | 1u << 5 | 1u);
    setWord(0x3A800 + 4 * 9, 0xCAFE);
    std::string const lkup = shown({"dump", "lkup"});
    std::string const head =
        "=== TRQ EGXFORM Table for core 0===================\n0000([00,0,00]): [00,0,00] ";
    EXPECT_EQ(lkup.substr(0, head.size()), head);
    EXPECT_NE(lkup.find("\n0032([01,0,00]): [00,0,00] [01,1,01] "), std::string::npos);
    EXPECT_NE(lkup.find("\n4096([00,1,00]): "), std::string::npos);
    EXPECT_EQ(occurrences(lkup, "]): "), 2u * 1024u);

    std::string const stats = shown({"stats"});
    std::string const first = "=== TRQ Destination table hit counters for core 0==\n00: 00000000";
    EXPECT_EQ(stats.substr(0, first.size()), first);
    EXPECT_NE(stats.find("\n08: 00000000 0000cafe "), std::string::npos);
    EXPECT_EQ(occurrences(stats, "\n"), 2u * 9u);

    // Core 1's C2H block comes before core 1's destination block.
    std::string const both = shown({"dump", "c2h", "dest"});
    size_t const c2h = both.find("=== TRQ C2H Table for core 1=======================\n0000:\t");
    size_t const dest = both.find("=== TRQ DEST Table for core 1======================\n0000:\t");
    EXPECT_NE(c2h, std::string::npos);
    EXPECT_NE(dest, std::string::npos);
    EXPECT_LT(c2h, dest);
}

TEST_F(QuilletTrq24Test, HashTableDisplays) {
    // Core 1, column 1, rows 0..7.
    setWord(0xC0000 + 4 * 512, 0x04030201);
    setWord(0xC0000 + 4 * 513, 0x08070605);
    std::string const part = shown({"read", "hash", "2051", "5"});
    std::string const core1 =
        "hash table for CORE 1.\n\n\tTable:\tDEST_LKUP_HASH\n\tRow:\t0x0003 Column:\t0x01 "
        "Length:\t5\n" +
        std::string(69, '=') + "\n[0x0003, 0x01]: 04 05 06 07 08\n";
    EXPECT_EQ(part.substr(part.size() - core1.size()), core1);
    // Core 0's block comes first, so core 1's is matched at the end.
    EXPECT_EQ(part.find("hash table for CORE 0.\n"), 0u);

    std::string const col = shown({"hashcol", "1"});
    EXPECT_NE(col.find("=== TRQ HASH Table for core 1 column 1=======\n   0,  15:     1    2    3    4    5"),
              std::string::npos);
    // Each core prints a header line and 128 lines of 16 rows.
    EXPECT_EQ(occurrences(col, "\n"), 2u * (1u + 128u));

    std::string const cols = shown({"hashcols", "0", "1"});
    EXPECT_NE(
        cols.find("=== TRQ HASH Table for core 1 column 0->1====\n      0  1\n   0  0  1\n   1  0  2\n"),
        std::string::npos);
    // Columns run from 0 to 63, so 64 is refused with status 1.
    EXPECT_EQ(shown({"hashcol", "64"}, 1), "invalid hash column 64\n");

    std::string const all = shown({"dump", "hash"});
    std::string const start = "=== TRQ HASH Table for core 0======================\nColumn 0:\n0000:  00";
    EXPECT_EQ(all.substr(0, start.size()), start);
    // 24 does not divide 2,048: a column's last line holds 8 bytes, and the
    // next column's first line the 16 up to the next label, without one.
    EXPECT_NE(
        all.find("\n2040:  00 00 00 00 00 00 00 00\nColumn 1:\n 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                 "00 00\n0016:  00"),
        std::string::npos);
    // Core 1's column 1 starts with the bytes 1..8 written above.
    EXPECT_NE(all.find("Column 1:\n 01 02 03 04 05 06 07 08 00"), std::string::npos);
}

}  // namespace
