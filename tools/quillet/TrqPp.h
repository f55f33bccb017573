#ifndef HAL_TOOLS_QUILLET_TRQPP_H
#define HAL_TOOLS_QUILLET_TRQPP_H

// The TRQ1 traffic-distribution FPGA behind the parallel port: the tool's own
// access to it (the core library's parallel-port device class speaks the same
// frame, with code of its own). Every operation reaches the hardware through
// Hal::Hw::backend(): configuration cycles and the southbridge's ports, the
// ppdev ioctls, and the port's reads and writes.
//
// Results are 0 for success and -1 (or a lower operation's non-zero result,
// passed on unchanged) for failure. Failures are printed where they happen:
// system-call failures as perror prints them, the others on standard output.

#include <cstddef>
#include <cstdint>

namespace Quillet {

// Register ids of the register map.
enum TrqRegId : uint32_t {
    TRQ_REG_CONTROL = 0,
    TRQ_REG_ID = 1,
    TRQ_REG_VERSION = 2,
    TRQ_REG_IRQ_MASK = 3,
    TRQ_REG_C2H_TABLE = 4,
    TRQ_REG_DEST_CNT = 5,
    TRQ_REG_DEST_LKUP_HASH = 6,
    TRQ_REG_DEST_LKUP_DEST = 7,
    TRQ_REG_INXFORM_CONTROL = 8,
    TRQ_REG_EGXFORM_CONTROL = 9,
    TRQ_REG_EGXFORM_LKUP_TBL = 10,
    TRQ_REG_PARSE_THRESH = 11,
    TRQ_REG_PARSE_PMATCH = 12,
    TRQ_REG_PARSE_CTL = 13,
    TRQ_REG_PARSE_TRQ_CNT = 14,
    TRQ_REG_PARSE_OVF_CNT = 15,
    TRQ_REG_MAC = 16,
};

// Table bounds, in words (the hash table also in bytes).
uint32_t const kTrqC2hWords = 1024;
uint32_t const kTrqDestWords = 64;
uint32_t const kTrqEgxformWords = 8192;
uint32_t const kTrqHashWords = 32768;
uint32_t const kTrqHashBytes = 131072;
uint32_t const kTrqHashRows = 2048;
uint32_t const kTrqHashColumns = 64;
// Most bytes of one hash byte access, and the words they can span.
uint32_t const kTrqHashMaxBytes = 1015;
uint32_t const kTrqHashMaxWords = 255;
uint32_t const kTrqHitCounters = 64;
uint32_t const kTrqMacRegs = 36;

// One transfer's most words, and its frame: a 6-byte header and the words.
uint16_t const kTrqMaxTransferWords = 254;
size_t const kTrqFrameBytes = 6 + 4 * kTrqMaxTransferWords;

// A number from the command line as a table offset or length: a negative
// value or one past 32 bits becomes 0xFFFFFFFF, which every bound refuses.
inline uint32_t trq_arg_u32(long value) {
    return value < 0 || static_cast<unsigned long>(value) > 0xFFFFFFFFul ? 0xFFFFFFFFu
                                                                         : static_cast<uint32_t>(value);
}

// The word address of register `id`; 0xFFFFFFFF for an id not in the map.
uint32_t trq_reg_addr(uint32_t id);
// The register's name as table dumps print it; "" for an id not in the map.
char const* trq_reg_name(uint32_t id);

// ---- Port ----
// The southbridge's system-management I/O base, found once a process.
int trq_find_sb_base();
// Why the port could not be opened: its node would not open, the I/O ports
// were refused, or no southbridge switches the port to the TRQ. `err` is
// the system's error number where there is one.
struct TrqPpOpenFault {
    enum Step { kNone, kNode, kPrivilege, kSouthbridge };
    Step step = kNone;
    int err = 0;
};
// Closes an open port, opens `path` (a system path, re-rooted under
// HAL_ROOT) read-write and finds the southbridge; on failure `why` (may be
// null) tells which step failed. The node comes first, so that a box
// without the port says so whoever runs the tool. Prints nothing.
int trq_pp_open(char const* path, TrqPpOpenFault* why = nullptr);
void trq_pp_close();
// Claims the port and switches it to the TRQ. A step that fails after the
// claim gives the port back.
int pp_claim();
void pp_release();
// One transfer of at most kTrqMaxTransferWords words. Write (op 0): `buffer`
// holds the words in network order. Read (op 1): `buffer` (kTrqFrameBytes at
// least) receives the reply, header included; `moved` (may be null) what the
// read moved. Any other op releases the port and succeeds.
int pp_transfer(int op, uint32_t address, uint16_t count, unsigned char* buffer, size_t* moved = nullptr);
// Transfers of any length, split at kTrqMaxTransferWords; host-order words.
int trq_write_words(uint32_t address, uint32_t const* words, uint32_t count);
int read_pp(uint32_t address, uint32_t* words, uint32_t count);

// ---- Registers and tables ----
int trq_table_write(uint32_t id, uint32_t offset, uint32_t const* words, uint32_t count);
int trq_table_read(uint32_t id, uint32_t offset, uint32_t* words, uint32_t count);
int trq_reg_read(uint32_t id, uint32_t* value);
int trq_reg_write(uint32_t id, uint32_t value);

// Bounded table access: count from 1 and offset + count within the table.
int trq_c2h_write(uint32_t const* words, uint32_t offset, uint32_t count);
int trq_c2h_read(uint32_t* words, uint32_t offset, uint32_t count);
int trq_dest_write(uint32_t const* words, uint32_t offset, uint32_t count);
int trq_dest_read(uint32_t* words, uint32_t offset, uint32_t count);
int trq_egxform_write(uint32_t const* words, uint32_t offset, uint32_t count);
int trq_egxform_read(uint32_t* words, uint32_t offset, uint32_t count);

// Hash table bytes: row 0-2047 of column 0-63, at most kTrqHashMaxBytes.
int trq_hash_args_check(uint32_t row, uint32_t column, uint32_t count);
uint32_t trq_hash_word_count(uint32_t row, uint32_t count);
// The table's word that holds `row` of `column`, from the table's start.
uint32_t trq_hash_first_word(uint32_t row, uint32_t column);
// `count` bytes from byte (row mod 4) of `words` on.
void trq_hash_take_bytes(uint32_t const* words, uint32_t row, uint32_t count, unsigned char* bytes);
// The byte at `row` of `column` in the whole table's words.
unsigned char trq_hash_byte(uint32_t const* words, uint32_t column, uint32_t row);
// Prints `length` bytes from `row` of `column` (both models' commands).
void print_hash_table(uint32_t row, uint32_t column, uint32_t length, unsigned char const* bytes);
int trq_hash_read_bytes(unsigned char* bytes, uint32_t row, uint32_t column, uint32_t count);
int trq_hash_write_bytes(unsigned char const* bytes, uint32_t row, uint32_t column, uint32_t count);
int trq_hash_read(uint32_t* words);
int trq_hash_write(uint32_t const* words);

int trq_irq_mask_read(uint32_t* value);
int trq_irq_mask_write(uint32_t value);
int trq_pmatch_read(uint32_t* value);
int trq_pmatch_write(uint32_t value);
int trq_inxform_ctl_read(uint32_t* value);
int trq_inxform_ctl_write(uint32_t value);
int trq_egxform_ctl_read(uint32_t* value);
int trq_egxform_ctl_write(uint32_t value);
int trq_parse_cnt_read(uint32_t* value);
int trq_parse_overflow_read(uint32_t* value);
// 64 words from offset 0.
int trq_hit_counters_read(uint32_t* words);
int trq_mac_reg_read(uint32_t n, uint32_t* value);
// Bit 0 of the parse control; left alone on failure.
int trq_parse_ctl_read(int* enabled);
int trq_parse_ctl_write(int enable);

// Whole tables from offset 0: zeros, or the egress transform's initial
// entries.
int trq_clear_c2h();
int trq_clear_hash();
int trq_clear_dest();
int trq_init_egxform();
// The egress transform lookup table's initial entry `index`.
uint32_t trq_egxform_initial(uint32_t index);

// The four tables as a fresh FPGA needs them: the three clears and the
// egress transform's initial entries, in this order; the results are not
// looked at.
void trq_init_tables();
int trq_enable(int clear);
int trq_reset(int clear);

// Forgets the port state (closing the port) and the southbridge base, as a
// fresh process has them; for tests that run several commands in one process.
void trq_pp_forget();

}  // namespace Quillet

#endif
