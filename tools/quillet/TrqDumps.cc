// Whole-table dumps of the model in use, and the TRQ1 table printer.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/quillet/Quillet.h"
#include "tools/quillet/Trq24.h"
#include "tools/quillet/TrqPp.h"

namespace Quillet {

namespace {

// Tables are read in pieces that keep each transfer well inside a frame.
uint32_t const kDumpPieceWords = 200;
// 800 bytes are the bytes of 200 words, so hash pieces match word pieces. The 131072 hash bytes
// take 164 pieces, the last one of 672 bytes.
uint32_t const kDumpPieceBytes = 800;

// Reads a whole bounded table piece by piece; false when a piece fails (the
// transfer layer has said why).
bool readPieces(int (*read)(uint32_t*, uint32_t, uint32_t), std::vector<uint32_t>& words) {
    // Each piece is read from its own word offset `at` with a count of at most 200, so the 1024
    // C2H words go as five pieces of 200 and one of 24. A non-zero result stops the loop at once,
    // and the words after the failed piece keep whatever the vector held.
    uint32_t const total = static_cast<uint32_t>(words.size());
    for (uint32_t at = 0; at < total; at += kDumpPieceWords) {
        if (read(words.data() + at, at, std::min(kDumpPieceWords, total - at)) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

int trq_dump_c2h() {
    // The TRQ24 display prints its own lines and refusals, so this path returns 0 whatever it
    // printed.
    if (trq_model() == TRQ24) {
        trq24_dump_c2h();
        return 0;
    }
    std::vector<uint32_t> words(kTrqC2hWords);
    if (!readPieces(&trq_c2h_read, words)) {
        return -1;
    }
    print_table(TRQ_REG_C2H_TABLE, 0, kTrqC2hWords, words.data());
    return 0;
}

int trq_dump_hash() {
    if (trq_model() == TRQ24) {
        trq24_dump_hash();
        return 0;
    }
    std::vector<unsigned char> bytes(kTrqHashBytes);
    for (uint32_t at = 0; at < kTrqHashBytes; at += kDumpPieceBytes) {
        // The flat byte index `at` is split into a row (at mod 2048) and a column (at / 2048). For
        // example, at 4000 is row 1952 of column 1, and a piece may run on into the next column.
        if (trq_hash_read_bytes(bytes.data() + at, at % kTrqHashRows, at / kTrqHashRows,
                                std::min(kDumpPieceBytes, kTrqHashBytes - at)) != 0) {
            return -1;
        }
    }
    print_hash_table(0, 0, kTrqHashBytes, bytes.data());
    return 0;
}

int trq_dump_dest() {
    if (trq_model() == TRQ24) {
        trq24_dump_dest();
        return 0;
    }
    // The 64 words fit one transfer, so the destination table is read in a single call onto the
    // stack.
    uint32_t words[kTrqDestWords];
    if (trq_dest_read(words, 0, kTrqDestWords) != 0) {
        return -1;
    }
    print_table(TRQ_REG_DEST_LKUP_DEST, 0, kTrqDestWords, words);
    return 0;
}

int trq_dump_egxform() {
    if (trq_model() == TRQ24) {
        trq24_dump_egxform();
        return 0;
    }
    std::vector<uint32_t> words(kTrqEgxformWords);
    if (!readPieces(&trq_egxform_read, words)) {
        return -1;
    }
    print_table(TRQ_REG_EGXFORM_LKUP_TBL, 0, kTrqEgxformWords, words.data());
    return 0;
}

void print_table_entry(uint32_t id, uint32_t v) {
    switch (id) {
        case TRQ_REG_C2H_TABLE:
            // Each entry prints as bracketed fields cut from its word according to the table id.
            // An id with no case prints nothing, so only the row prefixes appear.
            std::printf("[%02x,%02x] ", (v >> 8) & 0xF, v & 0xFF);
            break;
        case TRQ_REG_DEST_LKUP_DEST:
            std::printf("[%02x,%02x] ", (v >> 5) & 0x7F, v & 0x1F);
            break;
        case TRQ_REG_EGXFORM_LKUP_TBL:
            // An initial egress entry from trq_egxform_initial, such as 69, prints as [01,0, 05].
            std::printf("[%02x,%x, %02x] ", (v >> 6) & 0x7F, (v >> 5) & 1, v & 0x1F);
            break;
        default:
            break;
    }
}

void print_table(uint32_t id, uint32_t offset, uint32_t length, uint32_t const* words) {
    std::printf("\n\tTable:\t %s\n\tOffset:\t0x%04x Length:\t%d\n", trq_reg_name(id), offset,
                static_cast<int>(length));
    std::printf("%s\n", std::string(68, '=').c_str());
    for (uint32_t i = 0; i < length; ++i) {
        // Eight entries go on each line, and each line starts with the word offset of its first
        // entry.
        if (i % 8 == 0) {
            std::printf("%04x:\t", offset + i);
        }
        print_table_entry(id, words[i]);
        if (i % 8 == 7) {
            std::printf("\n");
        }
    }
    std::printf("\n");
}

}  // namespace Quillet
