// The TRQ1 register map, bounded table access, the hash table's bytes and
// its printer, the clears, and the enable and reset sequences.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/HwBackend.h"
#include "base/TimeSource.h"
#include "tools/quillet/TrqPp.h"

namespace Quillet {

namespace {

// This is one row of the register map; the array ends at a row whose id is kRegEnd.
struct RegRow {
    uint32_t id;
    uint32_t address;  // in 32-bit words
    char const* name;
};
// This is one past the last id, TRQ_REG_MAC. It marks the end of the map and is itself never
// found.
uint32_t const kRegEnd = 17;
RegRow const kRegMap[] = {
    {TRQ_REG_CONTROL, 0x00000000, "TRQ_REG_CONTROL"},
    {TRQ_REG_ID, 0x00000001, "TRQ_REG_ID"},
    {TRQ_REG_VERSION, 0x00000002, "TRQ_REG_VERSION"},
    {TRQ_REG_IRQ_MASK, 0x00000004, "TRQ_REG_IRQ_MASK"},
    {TRQ_REG_C2H_TABLE, 0x05400000, "TRQ_REG_C2H_TABLE"},
    {TRQ_REG_DEST_CNT, 0x06100000, "TRQ_REG_DEST_CNT"},
    {TRQ_REG_DEST_LKUP_HASH, 0x06200000, "TRQ_REG_DEST_LKUP_HASH"},
    {TRQ_REG_DEST_LKUP_DEST, 0x06800000, "TRQ_REG_DEST_LKUP_DEST"},
    {TRQ_REG_INXFORM_CONTROL, 0x07000000, "TRQ_REG_INXFORM_CONTROL"},
    {TRQ_REG_EGXFORM_CONTROL, 0x0C000000, "TRQ_REG_EGXFORM_CONTROL"},
    {TRQ_REG_EGXFORM_LKUP_TBL, 0x0C800000, "TRQ_REG_EGXFORM_LKUP_TBL"},
    {TRQ_REG_PARSE_THRESH, 0x04000000, "TRQ_REG_PARSE_THRESH"},
    {TRQ_REG_PARSE_PMATCH, 0x04000001, "TRQ_REG_PARSE_PMATCH"},
    {TRQ_REG_PARSE_CTL, 0x04000002, "TRQ_REG_PARSE_CTL"},
    {TRQ_REG_PARSE_TRQ_CNT, 0x04000003, "TRQ_REG_PARSE_TRQ_CNT"},
    {TRQ_REG_PARSE_OVF_CNT, 0x04000004, "TRQ_REG_PARSE_OVF_CNT"},
    {TRQ_REG_MAC, 0x01000000, "TRQ_REG_MAC"},
    {kRegEnd, 0, ""},
};

// A linear search runs up to the end row. Ids past the map, including kRegEnd itself, give null.
RegRow const* findReg(uint32_t id) {
    for (RegRow const& row : kRegMap) {
        if (row.id == kRegEnd) {
            break;
        }
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

// A bounded table: its id, its bound in words, and the name and fixed number
// of each direction's refusal line.
struct TableBound {
    uint32_t id;
    uint32_t words;
    char const* writeName;
    int writeLine;
    char const* readName;
    int readLine;
};
// Each table's refusal lines name its own read or write function, so the shared check reports as
// if it were the caller.
TableBound const kC2h = {TRQ_REG_C2H_TABLE, kTrqC2hWords, "trq_c2h_write", 706, "trq_c2h_read", 722};
TableBound const kDest = {TRQ_REG_DEST_LKUP_DEST, kTrqDestWords, "trq_dest_write", 807, "trq_dest_read", 823};
TableBound const kEgxform = {
    TRQ_REG_EGXFORM_LKUP_TBL, kTrqEgxformWords, "trq_egxform_write", 839, "trq_egxform_read", 855};

void outOfBounds(char const* name, int line) {
    std::printf("%s:%d:  out of bounds\n", name, line);
}

// From 1 word up to the bound, never wrapping round.
bool inBounds(TableBound const& t, uint32_t offset, uint32_t count) {
    // The sum is taken in 64 bits, so an offset of 0xFFFFFFFF, which trq_arg_u32 makes of bad
    // input, cannot wrap into range. For the 64-word destination table, offset 60 with count 4
    // passes and count 5 fails.
    return count >= 1 && static_cast<uint64_t>(offset) + count <= t.words;
}

int boundedRead(TableBound const& t, uint32_t* words, uint32_t offset, uint32_t count) {
    if (!inBounds(t, offset, count)) {
        outOfBounds(t.readName, t.readLine);
        return -1;
    }
    // The transfer runs only after the check passes, so a refused range never reaches the
    // hardware.
    return trq_table_read(t.id, offset, words, count);
}

int boundedWrite(TableBound const& t, uint32_t const* words, uint32_t offset, uint32_t count) {
    if (!inBounds(t, offset, count)) {
        outOfBounds(t.writeName, t.writeLine);
        return -1;
    }
    return trq_table_write(t.id, offset, words, count);
}

unsigned char byteOf(uint32_t const* words, uint32_t index) {
    // Bytes are numbered from the least significant end of each word; byte 6, for example, is bits
    // 16-23 of word 1.
    return static_cast<unsigned char>(words[index / 4] >> (8 * (index % 4)));
}

int writeZeros(uint32_t id, uint32_t count) {
    // The whole run of zeros is built at once and split into transfers by trq_write_words: the
    // 32768 hash words go as 129 transfers of 254 and one of 2.
    std::vector<uint32_t> zeros(count, 0);
    return trq_table_write(id, 0, zeros.data(), count);
}

}  // namespace

uint32_t trq_reg_addr(uint32_t id) {
    RegRow const* row = findReg(id);
    return row != nullptr ? row->address : 0xFFFFFFFFu;
}

char const* trq_reg_name(uint32_t id) {
    RegRow const* row = findReg(id);
    return row != nullptr ? row->name : "";
}

int trq_table_write(uint32_t id, uint32_t offset, uint32_t const* words, uint32_t count) {
    // Table offsets are in words and are added to the table's word address.
    return trq_write_words(trq_reg_addr(id) + offset, words, count);
}

int trq_table_read(uint32_t id, uint32_t offset, uint32_t* words, uint32_t count) {
    // read_pp checks the echoed header and that the reply is complete before it stores any word.
    return read_pp(trq_reg_addr(id) + offset, words, count);
}

int trq_reg_read(uint32_t id, uint32_t* value) {
    return read_pp(trq_reg_addr(id), value, 1);
}

int trq_reg_write(uint32_t id, uint32_t value) {
    return trq_write_words(trq_reg_addr(id), &value, 1);
}

int trq_c2h_write(uint32_t const* words, uint32_t offset, uint32_t count) {
    return boundedWrite(kC2h, words, offset, count);
}
int trq_c2h_read(uint32_t* words, uint32_t offset, uint32_t count) {
    return boundedRead(kC2h, words, offset, count);
}
int trq_dest_write(uint32_t const* words, uint32_t offset, uint32_t count) {
    return boundedWrite(kDest, words, offset, count);
}
int trq_dest_read(uint32_t* words, uint32_t offset, uint32_t count) {
    return boundedRead(kDest, words, offset, count);
}
int trq_egxform_write(uint32_t const* words, uint32_t offset, uint32_t count) {
    return boundedWrite(kEgxform, words, offset, count);
}
int trq_egxform_read(uint32_t* words, uint32_t offset, uint32_t count) {
    return boundedRead(kEgxform, words, offset, count);
}

int trq_hash_args_check(uint32_t row, uint32_t column, uint32_t count) {
    // At most 1015 bytes are allowed, so the words read for them always fit in kTrqHashMaxWords.
    if (count == 0 || count > kTrqHashMaxBytes) {
        outOfBounds("trq_hash_args_check", 429);
        return -1;
    }
    // The bound applies to the flat byte index column * 2048 + row, computed in 64 bits. Column
    // 63, row 2040 allows 8 bytes and refuses 9.
    if (static_cast<uint64_t>(column) * kTrqHashRows + row + count > kTrqHashBytes) {
        outOfBounds("trq_hash_args_check", 434);
        return -1;
    }
    return 0;
}

uint32_t trq_hash_word_count(uint32_t row, uint32_t count) {
    // This counts the words touched, including the offset of `row` inside its first word. Row 5
    // with 8 bytes starts at byte 1 and spans 3 words; the worst case, byte 3 with 1015 bytes,
    // spans 255.
    return (row % 4 + count + 3) / 4;
}

uint32_t trq_hash_first_word(uint32_t row, uint32_t column) {
    // For rows 0-2047 this is the flat byte index divided by 4. Column 2, row 10 gives 2 * 512 + 2
    // = 1026, and 4106 / 4 = 1026.
    return (column % kTrqHashColumns) * (kTrqHashRows / 4) + (row / 4) % (kTrqHashRows / 4);
}

void trq_hash_take_bytes(uint32_t const* words, uint32_t row, uint32_t count, unsigned char* bytes) {
    for (uint32_t i = 0; i < count; ++i) {
        // `words` starts at the word that holds `row`, so the first wanted byte is byte row mod 4
        // of that word.
        bytes[i] = byteOf(words, row % 4 + i);
    }
}

unsigned char trq_hash_byte(uint32_t const* words, uint32_t column, uint32_t row) {
    // This indexes the whole table, read from word 0, by the same flat index the bounds check
    // uses.
    return byteOf(words, column * kTrqHashRows + row);
}

void print_hash_table(uint32_t row, uint32_t column, uint32_t length, unsigned char const* bytes) {
    std::printf("\n\tTable:\tDEST_LKUP_HASH\n");
    std::printf("\tRow:\t0x%04x Column:\t0x%02x Length:\t%d\n", row, column, static_cast<int>(length));
    std::printf("%s\n", std::string(69, '=').c_str());
    for (uint32_t i = 0; i < length; ++i) {
        if (i % 16 == 0) {
            // Each line of 16 bytes is labelled with the row and column of its first byte. A dump
            // that runs past row 2047 therefore shows the next column, with rows counted from 0
            // again.
            uint64_t const n = static_cast<uint64_t>(column) * kTrqHashRows + row + i;
            std::printf("[0x%04x, 0x%02x]:", static_cast<unsigned>(n % kTrqHashRows),
                        static_cast<unsigned>(n / kTrqHashRows));
        }
        std::printf(" %02x", bytes[i]);
        if (i % 16 == 15) {
            std::printf("\n");
        }
    }
    std::printf("\n");
}

int trq_hash_read_bytes(unsigned char* bytes, uint32_t row, uint32_t column, uint32_t count) {
    if (int r = trq_hash_args_check(row, column, count)) {
        return r;
    }
    uint32_t words[kTrqHashMaxWords];
    uint32_t const n = trq_hash_word_count(row, count);
    // The check has already passed, so `n` never exceeds the 255-word stack buffer.
    if (int r = trq_table_read(TRQ_REG_DEST_LKUP_HASH, trq_hash_first_word(row, column), words, n)) {
        return r;
    }
    trq_hash_take_bytes(words, row, count, bytes);
    return 0;
}

int trq_hash_write_bytes(unsigned char const* bytes, uint32_t row, uint32_t column, uint32_t count) {
    if (int r = trq_hash_args_check(row, column, count)) {
        return r;
    }
    uint32_t words[kTrqHashMaxWords];
    uint32_t const n = trq_hash_word_count(row, count);
    uint32_t const first = trq_hash_first_word(row, column);
    // The covering words are read before any are written, so bytes in the first and last word that
    // lie outside the range keep their values.
    if (int r = trq_table_read(TRQ_REG_DEST_LKUP_HASH, first, words, n)) {
        return r;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t const at = row % 4 + i;
        uint32_t const shift = 8 * (at % 4);
        // Each byte is masked into its own lane of its word. Row 5 with 2 bytes changes bits 8-15
        // and 16-23 of the first word.
        words[at / 4] = (words[at / 4] & ~(0xFFu << shift)) | static_cast<uint32_t>(bytes[i]) << shift;
    }
    return trq_table_write(TRQ_REG_DEST_LKUP_HASH, first, words, n);
}

int trq_hash_read(uint32_t* words) {
    // All 32768 words are read in one call, which read_pp splits into 254-word transfers; `words`
    // must have room for all of them.
    return trq_table_read(TRQ_REG_DEST_LKUP_HASH, 0, words, kTrqHashWords);
}

int trq_hash_write(uint32_t const* words) {
    return trq_table_write(TRQ_REG_DEST_LKUP_HASH, 0, words, kTrqHashWords);
}

int trq_irq_mask_read(uint32_t* value) {
    return trq_reg_read(TRQ_REG_IRQ_MASK, value);
}
int trq_irq_mask_write(uint32_t value) {
    return trq_reg_write(TRQ_REG_IRQ_MASK, value);
}
int trq_pmatch_read(uint32_t* value) {
    return trq_reg_read(TRQ_REG_PARSE_PMATCH, value);
}
int trq_pmatch_write(uint32_t value) {
    return trq_reg_write(TRQ_REG_PARSE_PMATCH, value);
}
int trq_inxform_ctl_read(uint32_t* value) {
    return trq_reg_read(TRQ_REG_INXFORM_CONTROL, value);
}
int trq_inxform_ctl_write(uint32_t value) {
    return trq_reg_write(TRQ_REG_INXFORM_CONTROL, value);
}
int trq_egxform_ctl_read(uint32_t* value) {
    return trq_reg_read(TRQ_REG_EGXFORM_CONTROL, value);
}
int trq_egxform_ctl_write(uint32_t value) {
    return trq_reg_write(TRQ_REG_EGXFORM_CONTROL, value);
}
int trq_parse_cnt_read(uint32_t* value) {
    return trq_reg_read(TRQ_REG_PARSE_TRQ_CNT, value);
}
int trq_parse_overflow_read(uint32_t* value) {
    return trq_reg_read(TRQ_REG_PARSE_OVF_CNT, value);
}
int trq_hit_counters_read(uint32_t* words) {
    return trq_table_read(TRQ_REG_DEST_CNT, 0, words, kTrqHitCounters);
}
int trq_mac_reg_read(uint32_t n, uint32_t* value) {
    // `n` is a word offset from the base of the MAC registers.
    return read_pp(trq_reg_addr(TRQ_REG_MAC) + n, value, 1);
}

int trq_parse_ctl_read(int* enabled) {
    uint32_t value = 0;
    if (int r = trq_reg_read(TRQ_REG_PARSE_CTL, &value)) {
        return r;
    }
    *enabled = static_cast<int>(value & 1);
    return 0;
}

int trq_parse_ctl_write(int enable) {
    // Any non-zero `enable` writes 1, so every other bit of the register is written as 0.
    return trq_reg_write(TRQ_REG_PARSE_CTL, enable != 0 ? 1 : 0);
}

int trq_clear_c2h() {
    return writeZeros(TRQ_REG_C2H_TABLE, kTrqC2hWords);
}
int trq_clear_hash() {
    return writeZeros(TRQ_REG_DEST_LKUP_HASH, kTrqHashWords);
}
int trq_clear_dest() {
    return writeZeros(TRQ_REG_DEST_LKUP_DEST, kTrqDestWords);
}

uint32_t trq_egxform_initial(uint32_t index) {
    // Index bits 5 and up move up one place, which leaves bit 5 of every entry at 0. Index 37
    // gives 1 << 6 | 5 = 69.
    return (index >> 5) << 6 | (index & 31);
}

int trq_init_egxform() {
    std::vector<uint32_t> entries(kTrqEgxformWords);
    for (uint32_t i = 0; i < kTrqEgxformWords; ++i) {
        entries[i] = trq_egxform_initial(i);
    }
    return trq_table_write(TRQ_REG_EGXFORM_LKUP_TBL, 0, entries.data(), kTrqEgxformWords);
}

void trq_init_tables() {
    // Each step runs even if an earlier one failed.
    trq_clear_c2h();
    trq_clear_hash();
    trq_clear_dest();
    trq_init_egxform();
}

int trq_enable(int clear) {
    if (clear != 0) {
        // The tables are set up before the control word gets 1, and the result returned is that of
        // the control write alone.
        trq_init_tables();
    }
    return trq_reg_write(TRQ_REG_CONTROL, 1);
}

}  // namespace Quillet
