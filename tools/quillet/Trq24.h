#ifndef HAL_TOOLS_QUILLET_TRQ24_H
#define HAL_TOOLS_QUILLET_TRQ24_H

// The TRQ24 traffic-distribution FPGA: a PCI device with two identical cores,
// whose registers and tables are plain 32-bit words of BAR 0, mapped from
// "/dev/mem". Every display reads and prints core 0, then core 1.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fwm/fwm.h"

namespace Quillet {

// The tables of both cores end here; a smaller window is not mapped.
size_t const kTrq24WindowMin = 0xE0000;

// The length of the window over BAR 0 of `dev`: from the page that holds
// the BAR to the page that holds its end. 64 bits: a BAR's end can lie past
// what a 32-bit size holds.
uint64_t trq24_window_length(FWM_PCI_DEV_T const& dev);
// Maps BAR 0 of the device `dev` (its base[0] and size[0]) from the page that
// holds it, readable, writable and shared. False, with no window, when
// "/dev/mem" cannot be opened, the window would be smaller than the tables
// or larger than this system's address space, or the mapping fails; `why`
// (may be null) then says which in a user's words. An earlier window is
// given up first.
bool trq_map_bar(FWM_PCI_DEV_T const& dev, std::string* why = nullptr);
// Whether a window is mapped, and its length in bytes (0 without one).
bool trq24_mapped();
size_t trq24_window_bytes();
// Gives the window up; for tests that run several commands in one process.
void trq24_unmap();
// Whether a register offset names a whole word inside a window of
// `windowBytes` bytes.
bool trq24_reg_offset_ok(long long offset, uint64_t windowBytes);

// `count` words from or to the window, from the byte offset on.
void trq24_read_words(uint32_t offset, uint32_t* words, uint32_t count);
void trq24_write_words(uint32_t offset, uint32_t const* words, uint32_t count);

// Register displays.
void trq24_version();
void trq24_irq_mask();
void trq24_mac_regs();
void trq24_read_reg(uint32_t offset);
void trq24_pmatch();
void trq24_parse_ctl();
void trq24_parse_cnt();
void trq24_parse_overflow();
void trq24_inxform_ctl();
void trq24_higig_mods();
void trq24_egxform_ctl();

// Table displays; a range outside a table prints its refusal line only.
void trq24_dump_c2h();
void trq24_read_c2h(long offset, long count);
void trq24_dump_hash();
void trq24_dump_hash_col(int column);
void trq24_dump_hash_cols(int first, int last);
void trq24_read_hash(long offset, long count);
void trq24_dump_dest();
void trq24_read_dest(long offset, long count);
void trq24_dump_egxform();
void trq24_read_egxform(long offset, long count);
void trq24_hit_counters();

// Writes.
void trq24_write_reg(uint32_t offset, uint32_t value);
// The modules and ports a destination entry written here can name.
int const kTrq24DestModules = 16;
int const kTrq24DestPorts = 4;
// Nothing is written unless module 0-15, port 0-3, index 0-63 and count up
// to the table's end.
void trq24_write_dest(int index, int module, int port, int count);

}  // namespace Quillet

#endif
