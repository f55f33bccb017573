// quillet's commands on a TRQ1 box: the usage, the grammar, each command's
// output and exit status, on the simulated port.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "GoldenFile.h"
#include "QuilletKit.h"
#include "TestFiles.h"

namespace {

using QuilletTest::occurrences;
using QuilletTest::Outcome;

// On TRQ1 a register is a word of the simulated TRQ behind the port. It is addressed by word, not
// by byte: consecutive words of a table differ by 1.
class QuilletTrq1Test : public QuilletTest::QuilletFixture {
protected:
    void setReg(uint32_t address, uint32_t value) { port.setTrqWord(address, value); }
};

TEST_F(QuilletTrq1Test, UsageTouchesNoHardware) {
    // Q916 is set, yet no firmware-manager call may be made, so the usage is printed before any
    // model lookup or port open.
    root.write("/PLATFORM", "platform=Q916\n");
    for (std::vector<std::string> const& args :
         {std::vector<std::string>{}, std::vector<std::string>{"-h"}, std::vector<std::string>{"-H"}}) {
        Outcome const r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "quillet_usage.txt"), r.out));
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.events.empty());
        EXPECT_EQ(r.portAccesses, 0u);
    }
    EXPECT_TRUE(fwm.calls().empty());
}

TEST_F(QuilletTrq1Test, ACommandReadsTheTableAndClosesThePort) {
    // Writes (i*7)&0xFFF into each of the first 300 C2H words, so a word that lands in the wrong
    // place changes the golden transcript.
    for (uint32_t i = 0; i < 300; ++i) {
        setReg(0x05400000 + i, (i * 7) & 0xFFF);
    }
    Outcome const r = run({"read", "c2h", "0", "300"});
    EXPECT_TRUE(
        HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "trq1_read_c2h_0_300.txt"), r.transcript));
    // One frame of the most a transfer carries, then the rest.
    EXPECT_EQ(r.frames, (std::vector<std::pair<unsigned, uint32_t>>{{0x8000 | 254, 0x05400000},
                                                                    {0x8000 | 46, 0x05400000 + 254}}));
    // The same in capitals.
    Outcome const upper = run({"READ", "C2H", "0", "300"});
    EXPECT_EQ(upper.out, r.out);
    // The first event is the port's open. Its claim is released by the time the entry returns.
    ASSERT_FALSE(upper.events.empty());
    EXPECT_EQ(upper.events.front(), "open");
    EXPECT_FALSE(upper.claimed);
}

TEST_F(QuilletTrq1Test, TableReadsUpToTheTablesBoundFitTheirBuffer) {
    // Longer than one transfer, and than a 255-word buffer.
    setReg(0x0C800000 + 8191, 0x1FFF);
    Outcome const lkup = run({"read", "lkup", "0", "8192"});
    EXPECT_EQ(lkup.status, 0);
    EXPECT_NE(lkup.out.find("\tOffset:\t0x0000 Length:\t8192\n"), std::string::npos);
    EXPECT_NE(lkup.out.find("1ff8:\t"), std::string::npos);
    EXPECT_NE(lkup.out.find("[7f,1, 1f] \n\n"), std::string::npos);
    Outcome const c2h = run({"read", "c2h", "0", "1024"});
    // An all-zero C2H read prints one "[00,00] " per word, 1024 in all.
    EXPECT_EQ(occurrences(c2h.out, "[00,00] "), 1024u);
}

TEST_F(QuilletTrq1Test, RegisterReadsShowTheirFields) {
    // 5<<21|3<<16|9<<5|2 = 0x00a30122 reads back as mask (5,3) and match (9,2).
    setReg(0x04000001, 5u << 21 | 3u << 16 | 9u << 5 | 2u);
    setReg(0x04000002, 1);
    setReg(0x04000003, 300);
    setReg(0x04000004, 17);
    setReg(4, 0xF00F);
    setReg(2, 0x20304);
    struct Case {
        char const* reg;
        std::string out;
    };
    Case const cases[] = {
        {"pmatch", "parse_pmatch entry is 0x00a30122:\nda_mask module id/port(5,3), da_match(9,2).\n"},
        {"pctl", "pass through mode is enabled.\n"},
        {"pcnt", "TRQ packet parse count is 300(0x12c).\n"},
        {"poverflow", "TRQ packet parse overflow count is 17(0x11).\n"},
        {"irq_mask", "irq mask:  0000f00f\n"},
        {"version", "version: 20304\n"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(run({"read", c.reg}).out, c.out) << c.reg;
    }
    // pctl is 1 for enabled and 0xFFFFFFFE for disabled, so these two cases turn only on bit 0.
    setReg(0x04000002, 0xFFFFFFFE);
    EXPECT_EQ(run({"read", "PCTL"}).out, "pass through mode is disabled.\n");
}

TEST_F(QuilletTrq1Test, FailedRegisterReadsSayWhatFailed) {
    struct Case {
        char const* reg;
        std::string line;
    };
    Case const cases[] = {
        {"pmatch", "error reading parse_pmatch\n"}, {"pctl", "error reading parse_ctl\n"},
        {"pcnt", "error reading parse count\n"},    {"poverflow", "error reading parse overflow count\n"},
        {"irq_mask", "error reading irq mask\n"},   {"version", "error reading version\n"},
    };
    for (Case const& c : cases) {
        // The queued reply carries address 0xDEAD instead of the one asked for. The read refuses
        // it, the command adds its own line, and the run exits 1.
        port.queueTrqAnswer(QuilletTest::trqReply(1, 0xDEAD, 1));
        Outcome const r = run({"read", c.reg});
        EXPECT_EQ(r.out, "read_pp: address != addr\n" + c.line) << c.reg;
        EXPECT_EQ(r.status, 1) << c.reg;
    }
}

TEST_F(QuilletTrq1Test, MacRegistersShowFourALineAndBadForAFailedRead) {
    for (uint32_t n = 0; n < 36; ++n) {
        // Each of the 36 words has 0xABCD in its top half, yet only n is shown, as 0x000n. Four go
        // on a line, which makes 9 lines plus the header and a closing blank line, 11 newlines in
        // all.
        setReg(0x01000000 + n, 0xABCD0000u | n);
    }
    Outcome const r = run({"read", "mac"});
    EXPECT_EQ(r.out.substr(0, 19), "TRQ MAC registers:\n");
    EXPECT_NE(r.out.find("    0x00:  0x0000    0x01:  0x0001    0x02:  0x0002    0x03:  0x0003\n"),
              std::string::npos);
    std::string const last = "    0x22:  0x0022    0x23:  0x0023\n\n";
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
    EXPECT_EQ(occurrences(r.out, "\n"), 1u + 9u + 1u);

    // When every read times out, each of the 36 slots still prints, as 0x0bad, and the run exits
    // 1.
    QuilletTest::silenceTrq(port, 36);
    Outcome const silent = run({"read", "mac"});
    EXPECT_EQ(occurrences(silent.out, "ppread timed out\n"), 36u);
    EXPECT_EQ(occurrences(silent.out, ":  0x0bad"), 36u);
    EXPECT_EQ(silent.status, 1);
    EXPECT_EQ(r.status, 0);
}

TEST_F(QuilletTrq1Test, TransformSwitches) {
    // inxform 0x10002 shows hg footer off, trace footer on and ingress mirror on. egxform 0 shows
    // egress mirror off.
    setReg(0x07000000, 0x10002);
    setReg(0x0C000000, 0x0);
    EXPECT_EQ(run({"footer"}).out, "hg_footer=off, trace_footer=on   (inxform_control=0x00010002)\n");
    EXPECT_EQ(run({"imirror"}).out, "ingress mirror = on   (inxform_control=0x00010002)\n");
    EXPECT_EQ(run({"emirror"}).out, "egress mirror = off   (egxform_control=0x00000000)\n");

    struct Case {
        char const* cmd;
        std::string out;
    };
    Case const cases[] = {
        {"footer", "ppread timed out\nerror: unable to read inxform_control\n"},
        {"imirror", "ppread timed out\nerror: unable to read inxform_control\n"},
        {"emirror", "ppread timed out\nerror: unable to read egrform_control\n"},
    };
    for (Case const& c : cases) {
        // One silenced frame is enough: each switch reads a single word, prints the timeout and
        // its own error, then exits 1.
        QuilletTest::silenceTrq(port, 1);
        Outcome const r = run({c.cmd});
        EXPECT_EQ(r.out, c.out) << c.cmd;
        EXPECT_EQ(r.status, 1) << c.cmd;
    }
}

TEST_F(QuilletTrq1Test, DumpTakesEachTableInTurn) {
    // The tables are dumped in the order named.
    Outcome const r = run({"dump", "c2h", "dest"});
    EXPECT_EQ(r.status, 0);
    size_t const c2h = r.out.find("\tTable:\t TRQ_REG_C2H_TABLE\n\tOffset:\t0x0000 Length:\t1024\n");
    size_t const dest = r.out.find("\tTable:\t TRQ_REG_DEST_LKUP_DEST\n\tOffset:\t0x0000 Length:\t64\n");
    ASSERT_NE(c2h, std::string::npos);
    ASSERT_NE(dest, std::string::npos);
    EXPECT_LT(c2h, dest);
    // The C2H table in pieces of 200 words, the last of 24.
    std::vector<unsigned> counts;
    // Strips the read flag 0x8000 to leave the word count. C2H goes in five pieces of 200 and a
    // last one of 24 (1024 in all), and then the destination table's 64 go as one frame.
    for (auto const& f : r.frames) {
        counts.push_back(f.first & 0x7FFF);
    }
    EXPECT_EQ(counts, (std::vector<unsigned>{200, 200, 200, 200, 200, 24, 64}));
}

TEST_F(QuilletTrq1Test, ADumpWhosePieceFailsPrintsNoTableAndTheNextIsTaken) {
    // Room for the destination table's reply, not for a 200-word piece.
    port.limitRead(300);
    Outcome const r = run({"dump", "lkup", "dest"});
    std::string const head = "read_pp: short reply (300 of 806 bytes)\n\n\tTable:\t TRQ_REG_DEST_LKUP_DEST\n";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    // The failed lkup piece leaves that table unprinted, but the run goes on to the destination
    // table and still exits 1.
    EXPECT_EQ(r.out.find("EGXFORM"), std::string::npos);
    EXPECT_EQ(r.status, 1);
}

TEST_F(QuilletTrq1Test, HashDumpReadsInPiecesOf800Bytes) {
    // Row 2047 of column 63 is the table's last byte.
    port.setTrqWord(0x06200000 + 32767, 0x7F000000);
    Outcome const r = run({"dump", "hash"});
    EXPECT_EQ(r.frames.size(), 164u);
    EXPECT_NE(r.out.find("\tRow:\t0x0000 Column:\t0x00 Length:\t131072\n"), std::string::npos);
    EXPECT_NE(r.out.find("[0x07f0, 0x3f]: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7f\n\n"),
              std::string::npos);
}

TEST_F(QuilletTrq1Test, HashColumns) {
    // Column 2, rows 0..3 and row 2047; column 3 row 1.
    port.setTrqWord(0x06200000 + 2 * 512, 0x04030201);
    port.setTrqWord(0x06200000 + 2 * 512 + 511, 0xFF000000);
    port.setTrqWord(0x06200000 + 3 * 512, 0x00000900);
    Outcome const col = run({"hashcol", "2"});
    EXPECT_EQ(col.status, 0);
    std::string const first =
        "   0,  15:     1    2    3    4    0    0    0    0    0    0    0    0    0    0    0    0\n";
    EXPECT_EQ(col.out.substr(0, first.size()), first);
    // 2048 rows at 16 to a line make 128 lines.
    EXPECT_EQ(occurrences(col.out, "\n"), 128u);
    EXPECT_EQ(col.out.substr(col.out.size() - 6), "  255\n");

    Outcome const cols = run({"hashcols", "2", "3"});
    std::string const head = "      2  3\n   0  1  0\n   1  2  9\n";
    EXPECT_EQ(cols.out.substr(0, head.size()), head);
    Outcome const backwards = run({"hashcols", "3", "2"});
    // With the first column past the second, no column is shown. The header and the 2048 row
    // labels still print: 2049 lines.
    std::string const bare = "    \n   0\n   1\n";
    EXPECT_EQ(backwards.out.substr(0, bare.size()), bare);
    EXPECT_EQ(occurrences(backwards.out, "\n"), 2049u);
}

TEST_F(QuilletTrq1Test, AHashTableThatCannotBeReadShowsNoColumn) {
    for (std::vector<std::string> const& args :
         {std::vector<std::string>{"hashcol", "1"}, std::vector<std::string>{"hashcols", "1", "2"}}) {
        // Both commands read the hash table first, so a single silent frame fails them before any
        // column is printed.
        QuilletTest::silenceTrq(port, 1);
        Outcome const r = run(args);
        EXPECT_EQ(r.out, "ppread timed out\nerror reading hash table\n") << args[0];
        EXPECT_EQ(r.status, 1) << args[0];
    }
}

TEST_F(QuilletTrq1Test, HitCounters) {
    for (uint32_t i = 0; i < 64; ++i) {
        // Counter i holds i*0x1000001. They go eight to a line, labelled from the first index to
        // one past the last; "56,64" starts with 56*0x1000001 = 0x38000038.
        setReg(0x06100000 + i, i * 0x1000001u);
    }
    Outcome const r = run({"stats"});
    EXPECT_EQ(r.out.substr(0, 31), "Destination table hit counters:");
    EXPECT_NE(
        r.out.find("\n00,08: 00000000 01000001 02000002 03000003 04000004 05000005 06000006 07000007\n"),
        std::string::npos);
    EXPECT_NE(r.out.find("\n56,64: 38000038"), std::string::npos);
    QuilletTest::silenceTrq(port, 1);
    Outcome const silent = run({"stats"});
    EXPECT_EQ(silent.out, "ppread timed out\nerror reading dest hit counters\n");
    EXPECT_EQ(silent.status, 1);
}

TEST_F(QuilletTrq1Test, ClaimHoldsThePortForTheGivenTime) {
    Outcome const r = run({"claim", "5"});
    EXPECT_EQ(r.out, "pport claimed.\nsleeping 5 secs\nreleased.exiting\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.claimed);
    // The fake clock moves exactly 5 s, and the port is no longer claimed at exit.
    EXPECT_EQ(r.slept, std::chrono::seconds(5));

    // A refused PPCLAIM goes to standard error with its errno text and exits 255.
    port.failIoctl("PPCLAIM", EBUSY);
    Outcome const busy = run({"claim", "5"});
    EXPECT_EQ(busy.out, "error claiming pport.\nexiting\n");
    EXPECT_EQ(busy.err, "PPCLAIM: Device or resource busy\n");
    EXPECT_EQ(busy.status, 255);
}

TEST_F(QuilletTrq1Test, TestTouchesNoTable) {
    for (std::vector<std::string> const& args :
         {std::vector<std::string>{"test"}, std::vector<std::string>{"test", "c2h"}}) {
        // With or without a table name, "test" sends no frame, prints nothing and exits 0.
        Outcome const r = run(args);
        EXPECT_EQ(r.out, "") << args.size();
        EXPECT_EQ(r.status, 0) << args.size();
        EXPECT_TRUE(r.frames.empty()) << args.size();
    }
}

}  // namespace
