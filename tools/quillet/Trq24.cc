// The TRQ24 model: BAR 0's window and the displays and writes of both cores.
#include "tools/quillet/Trq24.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/HalRoot.h"
#include "tools/quillet/TrqPp.h"

namespace Quillet {

namespace {

// Start of BAR 0's mapping as 32-bit words, or null while nothing is mapped. It is set together
// with g_windowBytes in trq_map_bar and cleared with it in trq24_unmap. Every access goes through
// this volatile pointer, so each read and write reaches the device separately and in program
// order.
volatile uint32_t* g_window = nullptr;
size_t g_windowBytes = 0;

uint32_t const kVersion = 0x08;
uint32_t const kIrqMask = 0x10;
uint32_t const kMacWords = 29;

// Byte offsets of one core's registers and tables.
struct Core {
    uint32_t networkMac;
    uint32_t platformMac;
    uint32_t pmatch;
    uint32_t parseCtl;
    uint32_t parseCnt;
    uint32_t parseOverflow;
    uint32_t inxformCtl;
    uint32_t ingressHigig;
    uint32_t egxformCtl;
    uint32_t egressHigig;
    uint32_t egxform;
    uint32_t c2h;
    uint32_t hitCounters;
    uint32_t dest;
    uint32_t hash;
};
// Row 0 holds core 0's byte offsets in the window and row 1 holds core 1's, in the field order of
// Core. Each display loops over both rows, so the two cores print in the same format.
Core const kCores[2] = {
    {0x0400, 0x4400, 0x9404, 0x9408, 0x940C, 0x9410, 0x9C00, 0x9C08, 0xE000, 0xE004, 0xF000, 0x21000, 0x3A800,
     0x3B000, 0x40000},
    {0x2400, 0x6400, 0x9804, 0x9808, 0x980C, 0x9810, 0xA000, 0xA008, 0x17000, 0x17004, 0x18000, 0x23000,
     0xBA800, 0xBB000, 0xC0000},
};

// Reads one register by byte offset, with no check against the window. trq24_reg_offset_ok is the
// test for an offset whose whole word lies inside it.
uint32_t reg(uint32_t offset) {
    return g_window[offset / 4];
}

// Reads `count` consecutive words starting at byte `offset` into a vector of exactly that size, so
// callers can index it from 0.
std::vector<uint32_t> words(uint32_t offset, uint32_t count) {
    std::vector<uint32_t> out(count);
    trq24_read_words(offset, out.data(), count);
    return out;
}

// Extracts `width` bits starting at bit `low`; for example, bits(0x0A05, 8, 4) is 0xA. `width`
// must stay below 32, because 1u << 32 is undefined.
unsigned bits(uint32_t value, unsigned low, unsigned width) {
    return (value >> low) & ((1u << width) - 1);
}

// The range a read by offset asks for: from 1 entry, within the table, never
// wrapping round.
bool inTable(long offset, long count, long bound) {
    // The test is written as offset <= bound - count rather than offset + count <= bound, so a
    // huge count cannot overflow the sum. With a bound of 64, offset 60 and count 4 pass, but
    // count 5 is refused.
    return offset >= 0 && count >= 1 && count <= bound && offset <= bound - count;
}

// Entries eight to a line, each line led by its label; no line break after
// an incomplete last line.
template <class Label, class Entry>
void eightToALine(uint32_t count, Label label, Entry entry) {
    // With count 10, labels come before entries 0 and 8, a newline follows entry 7, and the line
    // holding entries 8 and 9 is left open.
    for (uint32_t i = 0; i < count; ++i) {
        if (i % 8 == 0) {
            label(i);
        }
        entry(i);
        if (i % 8 == 7) {
            std::printf("\n");
        }
    }
}

void c2hEntry(uint32_t v) {
    // Prints bits 8–11 and bits 0–7 of the entry in hex.
    std::printf("[%02x,%02x] ", bits(v, 8, 4), bits(v, 0, 8));
}

void destEntry(uint32_t v) {
    // Splits the entry into its top 7 bits (5–11) and low 5 bits (0–4), the same packing that
    // trq24_write_dest builds.
    std::printf("[%02x,%02x] ", bits(v, 5, 7), bits(v, 0, 5));
}

void egxformEntry(uint32_t v) {
    std::printf("[%02d,%d,%02d] ", bits(v, 6, 7), bits(v, 5, 1), bits(v, 0, 5));
}

// `first` is the table index of w[0`]`, so a partial read is labelled with absolute entry numbers.
void printC2h(std::vector<uint32_t> const& w, long first) {
    eightToALine(
        static_cast<uint32_t>(w.size()),
        [&](uint32_t i) { std::printf("%04d:\t", static_cast<int>(first + i)); },
        [&](uint32_t i) { c2hEntry(w[i]); });
}

void printDest(std::vector<uint32_t> const& w, long first) {
    eightToALine(
        static_cast<uint32_t>(w.size()),
        [&](uint32_t i) { std::printf("%04d:\t", static_cast<int>(first + i)); },
        [&](uint32_t i) { destEntry(w[i]); });
}

// The byte at `row` of `column` of a core's whole hash table.
unsigned char hashByte(std::vector<uint32_t> const& w, int column, uint32_t row) {
    return trq_hash_byte(w.data(), static_cast<uint32_t>(column), row);
}

}  // namespace

uint64_t trq24_window_length(FWM_PCI_DEV_T const& dev) {
    uint64_t const base = dev.base[0];
    uint64_t const page = base & ~uint64_t{0xFFF};
    // Rounds the BAR down to its page and its end up to the next page. For example, base
    // 0xFE001800 with size 0x1000 gives page 0xFE001000; the end lies 0x1800 past the page, which
    // rounds up to a window of 0x2000 bytes.
    return (base + dev.size[0] - page + 0xFFF) & ~uint64_t{0xFFF};
}

bool trq_map_bar(FWM_PCI_DEV_T const& dev, std::string* why) {
    // Any earlier mapping is released first, so calling this again replaces the window instead of
    // leaking it.
    trq24_unmap();
    std::string ignored;
    // Callers may pass null for `why`; the reason is then written to a local and dropped.
    std::string& reason = why != nullptr ? *why : ignored;
    // mmap needs a page-aligned file offset, so the mapping starts at the page holding the BAR,
    // not at the BAR itself.
    uint64_t const page = dev.base[0] & ~uint64_t{0xFFF};
    uint64_t const window = trq24_window_length(dev);
    if (window < kTrq24WindowMin) {
        reason = "BAR 0 of the TRQ24 (" + std::to_string(window) + " bytes) is smaller than its tables";
        return false;
    }
    // On a system with a 32-bit size_t, a window wider than size_t cannot be passed to mmap, so it
    // is refused before the cast below.
    if (window > std::numeric_limits<size_t>::max()) {
        reason =
            "BAR 0 of the TRQ24 (" + std::to_string(window) + " bytes) is larger than this system can map";
        return false;
    }
    size_t const length = static_cast<size_t>(window);
    int fd = ::open(Hal::rootedPath("/dev/mem").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("cannot open /dev/mem: ") + std::strerror(errno);
        return false;
    }
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(page));
    // errno is saved before close, which may change it, so the failure message describes the mmap
    // failure.
    int const err = errno;
    // The mapping holds the device; the descriptor is not needed for it.
    ::close(fd);
    if (p == MAP_FAILED) {
        reason = std::string("cannot map BAR 0 of the TRQ24 from /dev/mem: ") + std::strerror(err);
        return false;
    }
    g_window = static_cast<volatile uint32_t*>(p);
    g_windowBytes = length;
    return true;
}

bool trq24_mapped() {
    return g_window != nullptr;
}

size_t trq24_window_bytes() {
    return g_windowBytes;
}

void trq24_unmap() {
    if (g_window != nullptr) {
        ::munmap(const_cast<uint32_t*>(g_window), g_windowBytes);
    }
    // The pointer and size are reset even when nothing was mapped, so trq24_mapped reports false
    // afterwards.
    g_window = nullptr;
    g_windowBytes = 0;
}

bool trq24_reg_offset_ok(long long offset, uint64_t windowBytes) {
    // The offset must be word-aligned and its whole word must lie inside the window. With a
    // 0x2000-byte window, 0x1FFC is accepted and 0x2000 is refused. The cast to unsigned happens
    // only after the non-negative test.
    return offset >= 0 && offset % 4 == 0 && static_cast<uint64_t>(offset) + 4 <= windowBytes;
}

void trq24_read_words(uint32_t offset, uint32_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // `offset` is a byte offset; dividing by 4 gives the word index, which drops any low bits
        // of an unaligned offset.
        out[i] = g_window[offset / 4 + i];
    }
}

void trq24_write_words(uint32_t offset, uint32_t const* in, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        g_window[offset / 4 + i] = in[i];
    }
}

void trq24_version() {
    uint32_t const v = reg(kVersion);
    // Prints the four bytes of the register from the most significant down, so 0x01020304 prints
    // as 1.2.3.4. No line break follows.
    std::printf("TRQ24 verson is %d.%d.%d.%d", bits(v, 24, 8), bits(v, 16, 8), bits(v, 8, 8), bits(v, 0, 8));
}

void trq24_irq_mask() {
    std::printf("TRQ24 irq_mask register is 0x%x", reg(kIrqMask));
}

void trq24_mac_regs() {
    struct Group {
        char const* heading;
        uint32_t first;
    };
    Group const groups[] = {
        {"TRQ core 0 network mac register:", kCores[0].networkMac},
        {"TRQ core 1 network mac register:", kCores[1].networkMac},
        {"TRQ core 0 platform mac register:", kCores[0].platformMac},
        {"TRQ core 1 platform mac register:", kCores[1].platformMac},
    };
    for (Group const& g : groups) {
        std::printf("%s\n", g.heading);
        // Each group prints kMacWords registers, 4 bytes apart. For core 0's network group these
        // run from 0x0400 to 0x0470.
        for (uint32_t i = 0; i < kMacWords; ++i) {
            uint32_t const at = g.first + 4 * i;
            std::printf("address: 0x%x, value 0x%x.\n", at, reg(at));
        }
    }
}

void trq24_read_reg(uint32_t offset) {
    std::printf("Register:0x%08x: Value:0x%08x\n", offset, reg(offset));
}

void trq24_pmatch() {
    for (int c = 0; c < 2; ++c) {
        uint32_t const v = reg(kCores[c].pmatch);
        // Decodes two 7+5-bit pairs: the mask in bits 21–27 and 16–20, and the match in bits 5–11
        // and 0–4.
        std::printf("TRQ pmatch for core %d: 0x%08x (mask %d,%d match %d,%d)\n", c, v, bits(v, 21, 7),
                    bits(v, 16, 5), bits(v, 5, 7), bits(v, 0, 5));
    }
}

void trq24_parse_ctl() {
    for (int c = 0; c < 2; ++c) {
        std::printf("TRQ core %d parse_ctl: passthru=%d\n", c, bits(reg(kCores[c].parseCtl), 0, 1));
    }
}

void trq24_parse_cnt() {
    for (int c = 0; c < 2; ++c) {
        std::printf("TRQ core %d parse cnt: %d\n", c, static_cast<int>(reg(kCores[c].parseCnt)));
    }
}

void trq24_parse_overflow() {
    // Prints one line per core in kCores order, core 0 then core 1, without naming the core.
    for (Core const& core : kCores) {
        std::printf("TRQ parse overflow cnt: %d\n", static_cast<int>(reg(core.parseOverflow)));
    }
}

void trq24_inxform_ctl() {
    for (int c = 0; c < 2; ++c) {
        uint32_t const v = reg(kCores[c].inxformCtl);
        std::printf("TRQ core %d inxform ctl: mirror=%d, full_thresh=0x%02x, trace_ftr=%d, hg_ftr=%d\n", c,
                    bits(v, 16, 1), bits(v, 8, 5), bits(v, 1, 1), bits(v, 0, 1));
    }
}

void trq24_higig_mods() {
    for (int c = 0; c < 2; ++c) {
        uint32_t const in = reg(kCores[c].ingressHigig);
        // The ingress and egress registers share one layout: a 7-bit module id in bits 7–13 and an
        // enable flag in bit 0.
        uint32_t const eg = reg(kCores[c].egressHigig);
        std::printf(
            "TRQ core %d ingress transform higig src mod id %d (enable %d), egress higig dest mod id "
            "%d(enable "
            "%d).\n",
            c, bits(in, 7, 7), bits(in, 0, 1), bits(eg, 7, 7), bits(eg, 0, 1));
    }
}

void trq24_egxform_ctl() {
    for (int c = 0; c < 2; ++c) {
        uint32_t const v = reg(kCores[c].egxformCtl);
        std::printf("TRQ core %d egxform_ctl: mirror=%d, full_thresh=0x%02x, passthru=%d\n", c,
                    bits(v, 16, 1), bits(v, 8, 5), bits(v, 0, 1));
    }
}

void trq24_dump_c2h() {
    for (int c = 0; c < 2; ++c) {
        std::printf("=== TRQ C2H Table for core %d=======================\n", c);
        printC2h(words(kCores[c].c2h, kTrqC2hWords), 0);
    }
}

void trq24_read_c2h(long offset, long count) {
    // The range is checked before anything is read, so a refused request prints only the message
    // and reads no table entries.
    if (!inTable(offset, count, kTrqC2hWords)) {
        std::printf("c2h table out of bound for offset %d, num %d.\n", static_cast<int>(offset),
                    static_cast<int>(count));
        return;
    }
    for (int c = 0; c < 2; ++c) {
        std::printf("=== TRQ C2H Table for core %d offset: %d, length: %d\n", c, static_cast<int>(offset),
                    static_cast<int>(count));
        // The entry index is turned into a byte offset within this core's table, and `offset` is
        // passed on so the line labels stay absolute.
        printC2h(words(kCores[c].c2h + 4 * static_cast<uint32_t>(offset), static_cast<uint32_t>(count)),
                 offset);
    }
}

void trq24_dump_dest() {
    for (int c = 0; c < 2; ++c) {
        std::printf("=== TRQ DEST Table for core %d======================\n", c);
        printDest(words(kCores[c].dest, kTrqDestWords), 0);
    }
}

void trq24_read_dest(long offset, long count) {
    if (!inTable(offset, count, kTrqDestWords)) {
        std::printf("dest table out of bound for offset %d, num %d.\n", static_cast<int>(offset),
                    static_cast<int>(count));
        return;
    }
    for (int c = 0; c < 2; ++c) {
        std::printf("=== TRQ DEST Table for core %d offset: %d, length: %d\n", c, static_cast<int>(offset),
                    static_cast<int>(count));
        printDest(words(kCores[c].dest + 4 * static_cast<uint32_t>(offset), static_cast<uint32_t>(count)),
                  offset);
    }
}

void trq24_dump_egxform() {
    for (int c = 0; c < 2; ++c) {
        std::printf("=== TRQ EGXFORM Table for core %d===================\n", c);
        std::vector<uint32_t> const w = words(kCores[c].egxform, kTrqEgxformWords);
        eightToALine(
            kTrqEgxformWords,
            [](uint32_t i) {
                // Each entry's label shows its index and that index split into bit fields.
                std::printf("%04d([%02d,%d,%02d]): ", static_cast<int>(i), bits(i, 5, 7), bits(i, 12, 1),
                            bits(i, 0, 5));
            },
            [&](uint32_t i) { egxformEntry(w[i]); });
    }
}

void trq24_read_egxform(long offset, long count) {
    if (!inTable(offset, count, kTrqEgxformWords)) {
        std::printf("egxform lkup table out of bound for offset %d, num %d.\n", static_cast<int>(offset),
                    static_cast<int>(count));
        return;
    }
    uint32_t const first = static_cast<uint32_t>(offset);
    for (int c = 0; c < 2; ++c) {
        std::printf("=== TRQ EGXFORM Table for core %d offset: %d, length: %d\n", c, static_cast<int>(offset),
                    static_cast<int>(count));
        std::vector<uint32_t> const w = words(kCores[c].egxform + 4 * first, static_cast<uint32_t>(count));
        eightToALine(
            static_cast<uint32_t>(count),
            [&](uint32_t i) {
                // `j` is the absolute table index, so a partial read labels its entries exactly as
                // the full dump does.
                uint32_t const j = first + i;
                std::printf("%04d([%02d,%d,%02d]):  ", static_cast<int>(j), bits(j, 5, 7), bits(j, 12, 1),
                            bits(j, 0, 5));
            },
            [&](uint32_t i) { egxformEntry(w[i]); });
    }
}

void trq24_hit_counters() {
    for (int c = 0; c < 2; ++c) {
        std::printf("=== TRQ Destination table hit counters for core %d==\n", c);
        std::vector<uint32_t> const w = words(kCores[c].hitCounters, kTrqHitCounters);
        eightToALine(
            kTrqHitCounters, [](uint32_t i) { std::printf("%02d:", static_cast<int>(i)); },
            [&](uint32_t i) { std::printf(" %08x", w[i]); });
    }
}

void trq24_dump_hash() {
    for (int c = 0; c < 2; ++c) {
        std::printf("=== TRQ HASH Table for core %d======================\n", c);
        std::vector<uint32_t> const w = words(kCores[c].hash, kTrqHashWords);
        // `i` walks every byte of the table, column by column: column i / kTrqHashRows and row i %
        // kTrqHashRows. Lines hold 24 bytes each, labelled with their first row, and an extra line
        // break closes each column.
        for (uint32_t i = 0; i < kTrqHashBytes; ++i) {
            if (i % kTrqHashRows == 0) {
                std::printf("Column %d:\n", static_cast<int>(i / kTrqHashRows));
            }
            if (i % 24 == 0) {
                std::printf("%04d: ", static_cast<int>(i % kTrqHashRows));
            }
            std::printf(" %02x", hashByte(w, static_cast<int>(i / kTrqHashRows), i % kTrqHashRows));
            if (i % 24 == 23) {
                std::printf("\n");
            }
            if (i % kTrqHashRows == kTrqHashRows - 1) {
                std::printf("\n");
            }
        }
    }
}

void trq24_dump_hash_col(int column) {
    for (int c = 0; c < 2; ++c) {
        std::printf("=== TRQ HASH Table for core %d column %d=======\n", c, column);
        // The whole table is read for each core, even though only one column is shown.
        std::vector<uint32_t> const w = words(kCores[c].hash, kTrqHashWords);
        for (uint32_t i = 0; i < kTrqHashRows; ++i) {
            // Each line shows 16 rows and is labelled with its first and last row numbers.
            if (i % 16 == 0) {
                std::printf("%4d,%4d: ", static_cast<int>(i), static_cast<int>(i + 15));
            }
            std::printf(" %4d", hashByte(w, column, i));
            if (i % 16 == 15) {
                std::printf("\n");
            }
        }
    }
}

void trq24_dump_hash_cols(int first, int last) {
    for (int c = 0; c < 2; ++c) {
        std::printf("=== TRQ HASH Table for core %d column %d->%d====\n", c, first, last);
        std::vector<uint32_t> const w = words(kCores[c].hash, kTrqHashWords);
        // A header line of column numbers comes first; then each row prints with its byte from
        // every requested column.
        std::printf("    ");
        for (int col = first; col <= last; ++col) {
            std::printf(" %2d", col);
        }
        std::printf("\n");
        for (uint32_t r = 0; r < kTrqHashRows; ++r) {
            std::printf("%4d", static_cast<int>(r));
            for (int col = first; col <= last; ++col) {
                std::printf(" %2d", hashByte(w, col, r));
            }
            std::printf("\n");
        }
    }
}

void trq24_read_hash(long offset, long count) {
    uint32_t const at = trq_arg_u32(offset);
    uint32_t const n = trq_arg_u32(count);
    // `offset` is a flat byte index that runs down each column in turn. Splitting it this way
    // gives the row within a column and the column number.
    uint32_t const row = at % kTrqHashRows;
    uint32_t const column = at / kTrqHashRows;
    // If the check fails, the message is printed and neither core's table is read.
    if (trq_hash_args_check(row, column, n) != 0) {
        std::printf("trq hash dump by offset arg check failed for offset %d.\n", static_cast<int>(offset));
        return;
    }
    uint32_t const first = trq_hash_first_word(row, column);
    uint32_t const nwords = trq_hash_word_count(row, n);
    for (int c = 0; c < 2; ++c) {
        // Only the words that hold the requested bytes are read, starting at the word where the
        // first byte falls.
        std::vector<uint32_t> const w = words(kCores[c].hash + 4 * first, nwords);
        std::vector<unsigned char> bytes(n);
        trq_hash_take_bytes(w.data(), row, n, bytes.data());
        std::printf("hash table for CORE %d.\n", c);
        print_hash_table(row, column, n, bytes.data());
    }
}

void trq24_write_reg(uint32_t offset, uint32_t value) {
    // As with reg(), nothing here checks the offset against the window.
    g_window[offset / 4] = value;
}

void trq24_write_dest(int index, int module, int port, int count) {
    // Any argument out of range returns silently, with nothing written to either core. The count
    // test is written as a subtraction so index + count cannot overflow, and a count of 0 passes
    // and writes nothing.
    if (module < 0 || module >= kTrq24DestModules || port < 0 || port >= kTrq24DestPorts || index < 0 ||
        index >= static_cast<int>(kTrqDestWords) || count < 0 ||
        count > static_cast<int>(kTrqDestWords) - index) {
        return;
    }
    // The module goes in bits 5 and up and the port in bits 0–4; for example, module 3 with port 7
    // gives 0x67.
    uint32_t const entry = static_cast<uint32_t>(module) << 5 | static_cast<uint32_t>(port);
    // The same entry is written to `count` consecutive slots starting at `index`, in core 0's
    // table and then in core 1's.
    for (Core const& core : kCores) {
        for (int i = 0; i < count; ++i) {
            g_window[(core.dest + 4 * static_cast<uint32_t>(index + i)) / 4] = entry;
        }
    }
}

}  // namespace Quillet
