// The TRQ1 register map, the table bounds, the hash table's bytes and
// printer, and the enable sequence, on the simulated TRQ.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GoldenFile.h"
#include "QuilletKit.h"
#include "tools/quillet/TrqPp.h"

namespace {

using QuilletTest::Printed;
using QuilletTest::printedBy;

class TrqTablesTest : public QuilletTest::QuilletFixture {
protected:
    // Every test here starts with the port opened.
    TrqTablesTest() { openPort(); }
};

TEST_F(TrqTablesTest, TheRegisterMapEndsAtId17) {
    EXPECT_EQ(Quillet::trq_reg_addr(Quillet::TRQ_REG_CONTROL), 0u);
    EXPECT_EQ(Quillet::trq_reg_addr(Quillet::TRQ_REG_IRQ_MASK), 4u);
    EXPECT_EQ(Quillet::trq_reg_addr(Quillet::TRQ_REG_PARSE_OVF_CNT), 0x04000004u);
    EXPECT_EQ(Quillet::trq_reg_addr(Quillet::TRQ_REG_MAC), 0x01000000u);
    // Id 17 and any id above it map to 0xFFFFFFFF and to an empty name.
    EXPECT_EQ(Quillet::trq_reg_addr(17), 0xFFFFFFFFu);
    EXPECT_EQ(Quillet::trq_reg_addr(99), 0xFFFFFFFFu);
    EXPECT_STREQ(Quillet::trq_reg_name(Quillet::TRQ_REG_EGXFORM_LKUP_TBL), "TRQ_REG_EGXFORM_LKUP_TBL");
    EXPECT_STREQ(Quillet::trq_reg_name(17), "");
}

TEST_F(TrqTablesTest, BoundedAccessRefusesRangesOutsideTheTableWithoutTouchingThePort) {
    using Fn = std::function<int(uint32_t, uint32_t)>;
    std::vector<uint32_t> buf(8192);
    struct Case {
        char const* name;
        Fn fn;
        uint32_t offset;
        uint32_t count;
        char const* refusal;  // null: accepted
    };
    // Each lambda binds one bounded accessor to the shared 8192-word buffer, which is large enough
    // for every count accepted below.
    Fn const c2hRead = [&](uint32_t o, uint32_t n) { return Quillet::trq_c2h_read(buf.data(), o, n); };
    Fn const c2hWrite = [&](uint32_t o, uint32_t n) { return Quillet::trq_c2h_write(buf.data(), o, n); };
    Fn const destRead = [&](uint32_t o, uint32_t n) { return Quillet::trq_dest_read(buf.data(), o, n); };
    Fn const destWrite = [&](uint32_t o, uint32_t n) { return Quillet::trq_dest_write(buf.data(), o, n); };
    Fn const egRead = [&](uint32_t o, uint32_t n) { return Quillet::trq_egxform_read(buf.data(), o, n); };
    Fn const egWrite = [&](uint32_t o, uint32_t n) { return Quillet::trq_egxform_write(buf.data(), o, n); };
    // The bounds these cases imply: C2H holds 1024 words (1000 + 24 is accepted, 1000 + 30 is
    // not), destination holds 64 and the egress transform 8192 (8000 + 192). A count of 0 is
    // refused. 2 + 0xFFFFFFFF, which wraps to 1 in 32 bits, is refused rather than slipping
    // through.
    Case const cases[] = {
        {"c2h read to the end", c2hRead, 1000, 24, nullptr},
        {"c2h read past the end", c2hRead, 1000, 30, "trq_c2h_read:722:  out of bounds\n"},
        {"c2h read of nothing", c2hRead, 0, 0, "trq_c2h_read:722:  out of bounds\n"},
        {"c2h read wrapping", c2hRead, 2, 0xFFFFFFFF, "trq_c2h_read:722:  out of bounds\n"},
        {"c2h write past the end", c2hWrite, 1024, 1, "trq_c2h_write:706:  out of bounds\n"},
        {"dest read whole", destRead, 0, 64, nullptr},
        {"dest read past the end", destRead, 60, 5, "trq_dest_read:823:  out of bounds\n"},
        {"dest write past the end", destWrite, 0xFFFFFFFF, 2, "trq_dest_write:807:  out of bounds\n"},
        {"egxform read to the end", egRead, 8000, 192, nullptr},
        {"egxform read past the end", egRead, 8000, 193, "trq_egxform_read:855:  out of bounds\n"},
        {"egxform write of nothing", egWrite, 0, 0, "trq_egxform_write:839:  out of bounds\n"},
    };
    for (Case const& c : cases) {
        port.clearEvents();
        int r = 0;
        Printed const p = printedBy([&] { r = c.fn(c.offset, c.count); });
        if (c.refusal == nullptr) {
            EXPECT_EQ(r, 0) << c.name;
            EXPECT_EQ(p.out, "") << c.name;
            EXPECT_FALSE(port.trqFrames().empty()) << c.name;
        } else {
            EXPECT_EQ(r, -1) << c.name;
            EXPECT_EQ(p.out, c.refusal) << c.name;
            // A refused range never claims the port, so not a single event is recorded.
            EXPECT_TRUE(port.events().empty()) << c.name;
        }
    }
}

TEST_F(TrqTablesTest, AcceptedRangesGoToTheTablesAddressPlusTheOffset) {
    // Words are placed at each table's base, 0x05400000 for C2H and 0x0C800000 for the egress
    // transform, plus an offset; the reads at those offsets must find them.
    port.setTrqWord(0x05400000 + 1000, 0x123);
    port.setTrqWord(0x0C800000 + 8191, 0x456);
    uint32_t words[24] = {};
    ASSERT_EQ(Quillet::trq_c2h_read(words, 1000, 24), 0);
    EXPECT_EQ(words[0], 0x123u);
    ASSERT_EQ(Quillet::trq_egxform_read(words, 8190, 2), 0);
    EXPECT_EQ(words[1], 0x456u);
    uint32_t const dest[2] = {0x61, 0x62};
    // Offset 62 with count 2 ends on the destination table's last word, 63.
    ASSERT_EQ(Quillet::trq_dest_write(dest, 62, 2), 0);
    EXPECT_EQ(port.trqWord(0x06800000 + 63), 0x62u);
}

TEST_F(TrqTablesTest, HashArgumentChecksNameTheirLine) {
    struct Case {
        uint32_t row, column, count;
        char const* out;
    };
    // The count must be 1 to 1015. Rows then end at 2048, so 2046 + 2 passes and 2047 + 2 fails.
    // Column 63 is accepted and 0xFFFFFFFF is not.
    Case const cases[] = {
        {0, 0, 1015, ""},
        {0, 0, 1016, "trq_hash_args_check:429:  out of bounds\n"},
        {5, 3, 0, "trq_hash_args_check:429:  out of bounds\n"},
        {2046, 63, 2, ""},
        {2047, 63, 2, "trq_hash_args_check:434:  out of bounds\n"},
        {0, 0xFFFFFFFF, 1, "trq_hash_args_check:434:  out of bounds\n"},
    };
    for (Case const& c : cases) {
        int r = 0;
        Printed const p = printedBy([&] { r = Quillet::trq_hash_args_check(c.row, c.column, c.count); });
        // An empty expected text marks an accepted case.
        EXPECT_EQ(r, *c.out == '\0' ? 0 : -1) << c.row << "," << c.column << "," << c.count;
        EXPECT_EQ(p.out, c.out) << c.row << "," << c.column << "," << c.count;
    }
    // These are the words spanned at four rows per word. Rows 3..8 fall in words 0..2, rows
    // 3..1017 in words 0..254, and rows 0..3 in word 0.
    EXPECT_EQ(Quillet::trq_hash_word_count(3, 6), 3u);
    EXPECT_EQ(Quillet::trq_hash_word_count(3, 1015), 255u);
    EXPECT_EQ(Quillet::trq_hash_word_count(0, 4), 1u);
}

TEST_F(TrqTablesTest, HashBytesComeFromTheWordsOfTheirColumnLowByteFirst) {
    // Column 5, rows 0..11: words 5 x 512 .. 5 x 512 + 2.
    uint32_t const base = 0x06200000 + 5 * 512;
    // Row r sits in byte r mod 4 of word r / 4, low byte first. Rows 3..8 therefore read 0x03 from
    // word 0, 0x04..0x07 from word 1 and 0x08 from word 2.
    port.setTrqWord(base, 0x03020100);
    port.setTrqWord(base + 1, 0x07060504);
    port.setTrqWord(base + 2, 0x0B0A0908);
    unsigned char bytes[6] = {};
    ASSERT_EQ(Quillet::trq_hash_read_bytes(bytes, 3, 5, 6), 0);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 6), (std::vector<unsigned char>{3, 4, 5, 6, 7, 8}));
    // A single read frame of three words, with 0x8000 marking the read.
    std::vector<std::pair<unsigned, uint32_t>> const frames = {{0x8003, base}};
    EXPECT_EQ(port.trqFrames(), frames);

    // A write changes only its bytes of the words it touches.
    unsigned char const put[2] = {0xAA, 0xBB};
    // Rows 3 and 4 are the top byte of word 0 and the low byte of word 1; every other byte of
    // those words must keep its value.
    ASSERT_EQ(Quillet::trq_hash_write_bytes(put, 3, 5, 2), 0);
    EXPECT_EQ(port.trqWord(base), 0xAA020100u);
    EXPECT_EQ(port.trqWord(base + 1), 0x070605BBu);
    EXPECT_EQ(port.trqWord(base + 2), 0x0B0A0908u);
}

TEST_F(TrqTablesTest, TheHashPrinterLabelsEachLineWithRowAndColumn) {
    std::vector<unsigned char> bytes(20);
    for (unsigned i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(0xF0 + i);
    }
    // Row 2040 of column 1: the second line starts in column 2.
    Printed const p = printedBy([&] { Quillet::print_hash_table(2040, 1, 20, bytes.data()); });
    // With 512 words of four rows, a column has 2048 rows, so rows 2040..2047 take 8 bytes from
    // column 1 and the other 12 come from column 2.
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "hash_2040_1_20.txt"), p.out));
}

TEST_F(TrqTablesTest, EnableClearsTheTablesThenStartsTheFpga) {
    // Seeds a word in each of the first three tables, including the hash table's last word, 32767
    // (64 × 512 − 1), to show that clearing reaches the ends.
    port.setTrqWord(0x05400000 + 7, 9);
    port.setTrqWord(0x06200000 + 32767, 9);
    port.setTrqWord(0x06800000 + 63, 9);
    ASSERT_EQ(Quillet::trq_enable(1), 0);
    EXPECT_EQ(port.trqWord(0x05400000 + 7), 0u);
    EXPECT_EQ(port.trqWord(0x06200000 + 32767), 0u);
    EXPECT_EQ(port.trqWord(0x06800000 + 63), 0u);
    // The egress transform is filled, not cleared: entry i gets (i / 32) << 6 | i % 32. So 33
    // gives 1 << 6 | 1, and 8191 = 255 × 32 + 31 gives 255 << 6 | 31.
    EXPECT_EQ(port.trqWord(0x0C800000 + 33), (1u << 6) | 1u);
    EXPECT_EQ(port.trqWord(0x0C800000 + 8191), (255u << 6) | 31u);
    EXPECT_EQ(port.trqWord(0), 1u);
    // In order: C2H, hash, destination, egress transform, then the control
    // word alone.
    std::vector<uint32_t> firsts;
    // Frames are grouped by their top 12 address bits, and a table is recorded each time the run
    // changes, so any interleaving would show up as a repeat.
    for (auto const& f : port.trqFrames()) {
        uint32_t const table = f.second & 0xFFF00000u;
        if (firsts.empty() || firsts.back() != table) {
            firsts.push_back(table);
        }
    }
    EXPECT_EQ(firsts, (std::vector<uint32_t>{0x05400000, 0x06200000, 0x06800000, 0x0C800000, 0}));
    EXPECT_EQ(port.trqFrames().back(), (std::pair<unsigned, uint32_t>{1, 0}));

    port.clearEvents();
    ASSERT_EQ(Quillet::trq_enable(0), 0);
    // Disabling skips the clearing and sends a single frame.
    EXPECT_EQ(port.trqFrames().size(), 1u);
}

}  // namespace
