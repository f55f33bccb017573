// quillet's entry: the usage, the model selection, the port or window it
// needs, and the commands of both models.
#include "tools/quillet/Quillet.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/HalRoot.h"
#include "base/StrictNumber.h"
#include "base/TimeSource.h"
#include "tools/common/Complain.h"
#include "tools/quillet/Trq24.h"
#include "tools/quillet/TrqPp.h"

namespace Quillet {

namespace {

TrqModel g_model = TRQ1;

char const kPlatformPath[] = "/PLATFORM";
char const kPortPath[] = "/dev/parport0";
uint16_t const kTrq24Vendor = 0xB7B7;
uint16_t const kTrq24Device = 0x0010;
// A line of "/PLATFORM" is read at most this many characters at a time, and
// at most this many characters of the platform's value are kept.
int const kLineChars = 2046;
int const kPlatformChars = 15;

// A refused command line, or a command whose transfers failed.
int const kStatusFailed = 1;
// The port or the window cannot be opened, or the port not claimed.
int const kStatusNoDevice = 255;

bool same(char const* a, char const* b) {
    return strcasecmp(a, b) == 0;
}

char const* onOff(uint32_t value, unsigned bit) {
    return (value >> bit & 1) != 0 ? "on" : "off";
}

char const kProgram[] = "quillet";

// A refused argument: its line on standard error, and the status it gives.
int refuse(char const* format, ...) __attribute__((format(printf, 1, 2)));
int refuse(char const* format, ...) {
    va_list args;
    va_start(args, format);
    HalTools::complainV(kProgram, format, args);
    va_end(args);
    return kStatusFailed;
}

// The names of a table's rows, as a refusal lists them.
template <class Row, size_t N>
std::string namesOf(Row const (&rows)[N]) {
    std::string out;
    for (Row const& r : rows) {
        out += (out.empty() ? "" : ", ") + std::string(r.name);
    }
    return out;
}

template <class Row, size_t N>
Row const* rowNamed(Row const (&rows)[N], char const* name) {
    for (Row const& r : rows) {
        if (same(name, r.name)) {
            return &r;
        }
    }
    return nullptr;
}

// A command line, taken twice: first only to check its words, before any
// port or device is opened, then to run it. The check prints a refusal (the
// command's own line where it has one, and one line on standard error) and
// gives the exit status; the run counts on what the check passed.
struct Command {
    int argc;
    char** argv;
    bool checking;
    // TRQ24: the length in bytes of the window over BAR 0; 0 while no
    // device gives it one.
    uint64_t window;
};

// ---- Commands; each gives the exit status ----

// The control displays: the TRQ24 dumps its register; on the TRQ1 the
// register (`name` in the error) is read and `show` prints its line.
template <class Show>
int showControl(Command const& c, void (*dump24)(), int (*read)(uint32_t*), char const* name, Show show) {
    if (c.checking) {
        return 0;
    }
    if (g_model == TRQ24) {
        dump24();
        return 0;
    }
    uint32_t v = 0;
    if (read(&v) != 0) {
        std::printf("error: unable to read %s\n", name);
        return kStatusFailed;
    }
    show(v);
    return 0;
}

int cmdFooter(Command const& c) {
    return showControl(c, trq24_inxform_ctl, trq_inxform_ctl_read, "inxform_control", [](uint32_t v) {
        std::printf("hg_footer=%s, trace_footer=%s   (inxform_control=0x%08x)\n", onOff(v, 0), onOff(v, 1),
                    v);
    });
}

int cmdImirror(Command const& c) {
    return showControl(c, trq24_inxform_ctl, trq_inxform_ctl_read, "inxform_control", [](uint32_t v) {
        std::printf("ingress mirror = %s   (inxform_control=0x%08x)\n", onOff(v, 16), v);
    });
}

int cmdEmirror(Command const& c) {
    return showControl(c, trq24_egxform_ctl, trq_egxform_ctl_read, "egrform_control", [](uint32_t v) {
        std::printf("egress mirror = %s   (egxform_control=0x%08x)\n", onOff(v, 16), v);
    });
}

struct DumpRow {
    char const* name;
    int (*dump)();
};
DumpRow const kDumps[] = {
    {"c2h", &trq_dump_c2h},
    {"hash", &trq_dump_hash},
    {"dest", &trq_dump_dest},
    {"lkup", &trq_dump_egxform},
};

// "test [TBL]": reads and writes nothing.
int cmdTest(Command const& c) {
    if (c.argc >= 3 && rowNamed(kDumps, c.argv[2]) == nullptr) {
        return refuse("test: '%s' is not a table (%s)", c.argv[2], namesOf(kDumps).c_str());
    }
    return 0;
}

int cmdDump(Command const& c) {
    if (c.argc < 3) {
        std::printf("Invalid dump arguments\n");
        return refuse("dump: name a table (%s)", namesOf(kDumps).c_str());
    }
    for (int i = 2; i < c.argc; ++i) {
        if (rowNamed(kDumps, c.argv[i]) == nullptr) {
            std::printf("Invalid dump table arguments\n");
            return refuse("dump: '%s' is not a table (%s)", c.argv[i], namesOf(kDumps).c_str());
        }
    }
    if (c.checking) {
        return 0;
    }
    // A table whose read fails is left out; the next one is still dumped.
    int status = 0;
    for (int i = 2; i < c.argc; ++i) {
        if (rowNamed(kDumps, c.argv[i])->dump() != 0) {
            status = kStatusFailed;
        }
    }
    return status;
}

// A hash column as typed; false (refused) unless a whole number from 0 to
// 63.
bool columnArg(char const* cmd, char const* text, int& column) {
    long long v = 0;
    if (Hal::strictNumber(text, 0, kTrqHashColumns - 1, v)) {
        column = static_cast<int>(v);
        return true;
    }
    if (Hal::strictNumber(text, INT_MIN, INT_MAX, v)) {
        std::printf("invalid hash column %d\n", static_cast<int>(v));
    }
    refuse("%s: '%s' is not a column from 0 to %u", cmd, text, kTrqHashColumns - 1);
    return false;
}

// The TRQ1 hash table whole, into a cleared buffer; false (reported) when
// the read fails.
bool readWholeHash(std::vector<uint32_t>& words) {
    words.assign(kTrqHashWords, 0);
    if (trq_hash_read(words.data()) != 0) {
        std::printf("error reading hash table\n");
        return false;
    }
    return true;
}

int cmdHashcol(Command const& c) {
    if (c.argc < 3) {
        std::printf("missing hash column number\n");
        return refuse("hashcol: name a column from 0 to %u", kTrqHashColumns - 1);
    }
    int column = 0;
    if (!columnArg("hashcol", c.argv[2], column)) {
        return kStatusFailed;
    }
    if (c.checking) {
        return 0;
    }
    if (g_model == TRQ24) {
        trq24_dump_hash_col(column);
        return 0;
    }
    std::vector<uint32_t> words;
    if (!readWholeHash(words)) {
        return kStatusFailed;
    }
    for (uint32_t i = 0; i < kTrqHashRows; ++i) {
        if (i % 16 == 0) {
            std::printf("%4d,%4d: ", static_cast<int>(i), static_cast<int>(i + 15));
        }
        std::printf(" %4d", trq_hash_byte(words.data(), static_cast<uint32_t>(column), i));
        if (i % 16 == 15) {
            std::printf("\n");
        }
    }
    return 0;
}

int cmdHashcols(Command const& c) {
    if (c.argc < 4) {
        std::printf("missing hash column range\n");
        return refuse("hashcols: name two columns from 0 to %u", kTrqHashColumns - 1);
    }
    int first = 0;
    int last = 0;
    if (!columnArg("hashcols", c.argv[2], first) || !columnArg("hashcols", c.argv[3], last)) {
        return kStatusFailed;
    }
    if (c.checking) {
        return 0;
    }
    if (g_model == TRQ24) {
        trq24_dump_hash_cols(first, last);
        return 0;
    }
    std::vector<uint32_t> words;
    if (!readWholeHash(words)) {
        return kStatusFailed;
    }
    std::printf("    ");
    for (int col = first; col <= last; ++col) {
        std::printf(" %2d", col);
    }
    std::printf("\n");
    for (uint32_t r = 0; r < kTrqHashRows; ++r) {
        std::printf("%4d", static_cast<int>(r));
        for (int col = first; col <= last; ++col) {
            std::printf(" %2d", trq_hash_byte(words.data(), static_cast<uint32_t>(col), r));
        }
        std::printf("\n");
    }
    return 0;
}

// ---- read REG ----
// The TRQ1 register displays: 0, or kStatusFailed when the read failed.

// One register read by `read`; its value shown by `show`, or `error` printed.
template <class Show>
int showRegister(int (*read)(uint32_t*), char const* error, Show show) {
    uint32_t v = 0;
    if (read(&v) != 0) {
        std::printf("%s\n", error);
        return kStatusFailed;
    }
    show(v);
    return 0;
}

int trq1Pmatch() {
    return showRegister(trq_pmatch_read, "error reading parse_pmatch", [](uint32_t v) {
        std::printf("parse_pmatch entry is 0x%08x:\nda_mask module id/port(%d,%d), da_match(%d,%d).\n", v,
                    (v >> 21) & 0x7F, (v >> 16) & 0x1F, (v >> 5) & 0x7F, v & 0x1F);
    });
}

int trq1Pctl() {
    int enabled = 0;
    if (trq_parse_ctl_read(&enabled) != 0) {
        std::printf("error reading parse_ctl\n");
        return kStatusFailed;
    }
    std::printf(enabled != 0 ? "pass through mode is enabled.\n" : "pass through mode is disabled.\n");
    return 0;
}

int trq1Pcnt() {
    return showRegister(trq_parse_cnt_read, "error reading parse count", [](uint32_t v) {
        std::printf("TRQ packet parse count is %d(0x%x).\n", static_cast<int>(v), v);
    });
}

int trq1Poverflow() {
    return showRegister(trq_parse_overflow_read, "error reading parse overflow count", [](uint32_t v) {
        std::printf("TRQ packet parse overflow count is %d(0x%x).\n", static_cast<int>(v), v);
    });
}

int trq1IrqMask() {
    return showRegister(trq_irq_mask_read, "error reading irq mask",
                        [](uint32_t v) { std::printf("irq mask:  %08x\n", v); });
}

int readVersion(uint32_t* v) {
    return trq_reg_read(TRQ_REG_VERSION, v);
}

int trq1Version() {
    return showRegister(readVersion, "error reading version",
                        [](uint32_t v) { std::printf("version: %x\n", v); });
}

int trq1Mac() {
    int status = 0;
    std::printf("TRQ MAC registers:\n");
    for (uint32_t n = 0; n < kTrqMacRegs; ++n) {
        uint32_t v = 0;
        if (trq_mac_reg_read(n, &v) != 0) {
            v = 0xBAD;
            status = kStatusFailed;
        }
        std::printf("    0x%02x:  0x%04x", n, v & 0xFFFF);
        if (n % 4 == 3) {
            std::printf("\n");
        }
    }
    std::printf("\n");
    return status;
}

// The TRQ1 has no display of its own for a register without one here.
struct RegRow {
    char const* name;
    int (*trq1)();
    void (*trq24)();
};
RegRow const kRegs[] = {
    {"hgx", nullptr, &trq24_higig_mods},
    {"pmatch", &trq1Pmatch, &trq24_pmatch},
    {"pctl", &trq1Pctl, &trq24_parse_ctl},
    {"pcnt", &trq1Pcnt, &trq24_parse_cnt},
    {"poverflow", &trq1Poverflow, &trq24_parse_overflow},
    {"irq_mask", &trq1IrqMask, &trq24_irq_mask},
    {"mac", &trq1Mac, &trq24_mac_regs},
    {"version", &trq1Version, &trq24_version},
};

// A TRQ24 register offset as typed (decimal, 0x hexadecimal or 0 octal):
// the start of a whole word inside the window. Without a window yet only
// the word's form is checked; the device's absence is said when the window
// is opened.
int trq24Offset(Command const& c, char const* cmd, char const* text, uint32_t& offset) {
    long long v = 0;
    // Without a window, any offset a 32-bit register address takes.
    uint64_t const window = c.window != 0 ? c.window : uint64_t{0x100000000};
    if (Hal::strictNumber(text, 0, 0xFFFFFFFFll, v, 0) && trq24_reg_offset_ok(v, window)) {
        offset = static_cast<uint32_t>(v);
        return 0;
    }
    return refuse("%s: '%s' is not a register offset: a multiple of 4 from 0 to 0x%llx", cmd, text,
                  static_cast<unsigned long long>(window - 4));
}

int readReg(Command const& c, char const* name) {
    RegRow const* r = rowNamed(kRegs, name);
    if (r != nullptr && g_model == TRQ1 && r->trq1 == nullptr) {
        std::printf("hg transform register not supported on TRQ1.\n");
        return refuse("read: %s is not a register of the parallel-port FPGA (TRQ1)", r->name);
    }
    if (r != nullptr) {
        if (c.checking) {
            return 0;
        }
        if (g_model == TRQ1) {
            return r->trq1();
        }
        r->trq24();
        return 0;
    }
    if (g_model == TRQ1) {
        std::printf("Invalid read arguments\n");
        return refuse("read: '%s' is not a register (%s)", name, namesOf(kRegs).c_str());
    }
    long long v = 0;
    if (!Hal::strictNumber(name, LLONG_MIN, LLONG_MAX, v, 0)) {
        return refuse("read: '%s' is not a register (%s) or a register offset", name, namesOf(kRegs).c_str());
    }
    uint32_t offset = 0;
    if (int status = trq24Offset(c, "read", name, offset)) {
        return status;
    }
    if (!c.checking) {
        trq24_read_reg(offset);
    }
    return 0;
}

// ---- read TBL OFFSET LEN ----
// The TRQ1 reads by offset of ranges the command line checked: 0, or
// kStatusFailed when the transfer failed.

int trq1ReadC2h(uint32_t at, uint32_t n) {
    // Sized to the table: the bounds check admits any length up to it.
    std::vector<uint32_t> words(kTrqC2hWords);
    if (int r = trq_c2h_read(words.data(), at, n)) {
        std::printf("C2H table read error, error code:%d\n", r);
        return kStatusFailed;
    }
    print_table(TRQ_REG_C2H_TABLE, at, n, words.data());
    return 0;
}

int trq1ReadHash(uint32_t at, uint32_t n) {
    uint32_t const row = at % kTrqHashRows;
    uint32_t const column = at / kTrqHashRows;
    unsigned char bytes[kTrqHashMaxBytes];
    if (int r = trq_hash_read_bytes(bytes, row, column, n)) {
        std::printf("Hash table read error, error code:%d\n", r);
        return kStatusFailed;
    }
    print_hash_table(row, column, n, bytes);
    return 0;
}

int trq1ReadDest(uint32_t at, uint32_t n) {
    uint32_t words[kTrqDestWords];
    if (int r = trq_dest_read(words, at, n)) {
        std::printf("Dest table read error, error code:%d\n", r);
        return kStatusFailed;
    }
    print_table(TRQ_REG_DEST_LKUP_DEST, at, n, words);
    return 0;
}

int trq1ReadEgxform(uint32_t at, uint32_t n) {
    std::vector<uint32_t> words(kTrqEgxformWords);
    if (int r = trq_egxform_read(words.data(), at, n)) {
        std::printf("Egress Lookup table read error, code:%d\n", r);
        return kStatusFailed;
    }
    print_table(TRQ_REG_EGXFORM_LKUP_TBL, at, n, words.data());
    return 0;
}

// A table read by offset: its entries (bytes of the hash table), and the
// most one read takes.
struct TableRow {
    char const* name;
    uint32_t entries;
    uint32_t perRead;
    int (*trq1)(uint32_t, uint32_t);
    void (*trq24)(long, long);
};
TableRow const kTables[] = {
    {"c2h", kTrqC2hWords, kTrqC2hWords, &trq1ReadC2h, &trq24_read_c2h},
    {"hash", kTrqHashBytes, kTrqHashMaxBytes, &trq1ReadHash, &trq24_read_hash},
    {"dest", kTrqDestWords, kTrqDestWords, &trq1ReadDest, &trq24_read_dest},
    {"lkup", kTrqEgxformWords, kTrqEgxformWords, &trq1ReadEgxform, &trq24_read_egxform},
};

// A range of whole numbers outside the table: the line a read of it prints
// on the model (the table's refusal, or the bounds line and the read's
// error), which refuses such a range before it touches the port or the
// window, and so runs also while the command line is checked.
void rangeRefused(Command const& c, TableRow const& t) {
    long long offset = 0;
    long long length = 0;
    if (!Hal::strictNumber(c.argv[3], INT_MIN, INT_MAX, offset) ||
        !Hal::strictNumber(c.argv[4], INT_MIN, INT_MAX, length)) {
        return;
    }
    if (g_model == TRQ1) {
        t.trq1(trq_arg_u32(static_cast<long>(offset)), trq_arg_u32(static_cast<long>(length)));
    } else {
        t.trq24(static_cast<long>(offset), static_cast<long>(length));
    }
}

int readTable(Command const& c, TableRow const& t) {
    long long offset = 0;
    long long length = 0;
    if (!Hal::strictNumber(c.argv[3], 0, t.entries - 1, offset)) {
        rangeRefused(c, t);
        return refuse("read %s: '%s' is not an offset from 0 to %u", t.name, c.argv[3], t.entries - 1);
    }
    long long const most = std::min<long long>(t.entries - offset, t.perRead);
    if (!Hal::strictNumber(c.argv[4], 1, most, length)) {
        rangeRefused(c, t);
        return refuse("read %s: '%s' is not a length from 1 to %lld", t.name, c.argv[4], most);
    }
    if (c.checking) {
        return 0;
    }
    if (g_model == TRQ1) {
        return t.trq1(static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
    }
    t.trq24(static_cast<long>(offset), static_cast<long>(length));
    return 0;
}

int cmdRead(Command const& c) {
    if (c.argc == 3) {
        return readReg(c, c.argv[2]);
    }
    if (c.argc != 5) {
        std::printf("Invalid read arguments\n");
        return refuse("read: name a register, or a table, an offset and a length");
    }
    TableRow const* t = rowNamed(kTables, c.argv[2]);
    if (t == nullptr) {
        std::printf("Invalid read table arguments\n");
        return refuse("read: '%s' is not a table (%s)", c.argv[2], namesOf(kTables).c_str());
    }
    return readTable(c, *t);
}

int cmdStats(Command const& c) {
    if (c.checking) {
        return 0;
    }
    if (g_model == TRQ24) {
        trq24_hit_counters();
        return 0;
    }
    uint32_t words[kTrqHitCounters];
    if (trq_hit_counters_read(words) != 0) {
        std::printf("error reading dest hit counters\n");
        return kStatusFailed;
    }
    std::printf("Destination table hit counters:\n");
    for (uint32_t i = 0; i < kTrqHitCounters; ++i) {
        if (i % 8 == 0) {
            std::printf("%02d,%02d:", static_cast<int>(i), static_cast<int>(i + 8));
        }
        std::printf(" %08x", words[i]);
        if (i % 8 == 7) {
            std::printf("\n");
        }
    }
    return 0;
}

// "write -j dest IDX MODULE PORT [NUM]": the entry into both cores' slots.
int writeDest(Command const& c) {
    long long index = 0;
    long long module = 0;
    long long port = 0;
    long long count = 1;
    if (!Hal::strictNumber(c.argv[4], 0, kTrqDestWords - 1, index)) {
        return refuse("write dest: '%s' is not an index from 0 to %u", c.argv[4], kTrqDestWords - 1);
    }
    if (!Hal::strictNumber(c.argv[5], 0, kTrq24DestModules - 1, module)) {
        return refuse("write dest: '%s' is not a module from 0 to %d", c.argv[5], kTrq24DestModules - 1);
    }
    if (!Hal::strictNumber(c.argv[6], 0, kTrq24DestPorts - 1, port)) {
        return refuse("write dest: '%s' is not a port from 0 to %d", c.argv[6], kTrq24DestPorts - 1);
    }
    long long const most = kTrqDestWords - index;
    if (c.argc == 8 && !Hal::strictNumber(c.argv[7], 0, most, count)) {
        return refuse("write dest: '%s' is not a number of entries from 0 to %lld", c.argv[7], most);
    }
    if (!c.checking) {
        trq24_write_dest(static_cast<int>(index), static_cast<int>(module), static_cast<int>(port),
                         static_cast<int>(count));
    }
    return 0;
}

// "write -j OFFSET VALUE": one register.
int writeReg(Command const& c) {
    uint32_t offset = 0;
    if (int status = trq24Offset(c, "write", c.argv[3], offset)) {
        return status;
    }
    long long value = 0;
    if (!Hal::strictNumber(c.argv[4], 0, 0xFFFFFFFFll, value, 0)) {
        return refuse("write: '%s' is not a register value from 0 to 0xffffffff", c.argv[4]);
    }
    if (!c.checking) {
        trq24_write_reg(offset, static_cast<uint32_t>(value));
    }
    return 0;
}

int cmdWrite(Command const& c) {
    if (g_model == TRQ1) {
        return refuse("write: the parallel-port FPGA (TRQ1) is not written by quillet");
    }
    if (c.argc >= 3 && same(c.argv[2], "-h")) {
        if (c.argc > 3) {
            return refuse("write: '%s' is not an argument (quillet write -h)", c.argv[3]);
        }
        if (!c.checking) {
            print_write_usage();
        }
        return 0;
    }
    bool const dest = c.argc >= 4 && same(c.argv[3], "dest");
    if (c.argc >= 4 && same(c.argv[2], "-j")) {
        if (dest && (c.argc == 7 || c.argc == 8)) {
            return writeDest(c);
        }
        if (!dest && c.argc == 5) {
            return writeReg(c);
        }
    }
    return refuse("write: give -h, -j OFFSET VALUE or -j dest IDX MODULE PORT [NUM]");
}

// "claim X": the TRQ1's port held for X seconds.
int cmdClaim(Command const& c) {
    if (c.argc != 3) {
        std::printf("usage: claim X   (where X is delay in seconds)\n");
        std::printf("exiting\n");
        return refuse("claim: give the seconds to hold the port for");
    }
    long long seconds = 0;
    if (!Hal::strictNumber(c.argv[2], 0, INT_MAX, seconds)) {
        return refuse("claim: '%s' is not a number of seconds from 0 to %d", c.argv[2], INT_MAX);
    }
    if (c.checking) {
        return 0;
    }
    int const status = pport_claim_cmd(static_cast<int>(seconds)) == 0 ? 0 : kStatusNoDevice;
    std::printf("exiting\n");
    return status;
}

// A command, and the most words that may follow it with the form they take
// (kAnyWords: the command counts its words itself).
struct CommandRow {
    char const* name;
    int (*run)(Command const& c);
    bool trq1Only;
    int words;
    char const* form;
};
int const kAnyWords = -1;
CommandRow const kCommands[] = {
    {"claim", &cmdClaim, true, kAnyWords, ""},
    {"test", &cmdTest, false, 1, "test [TBL]"},
    {"footer", &cmdFooter, false, 0, "footer"},
    {"imirror", &cmdImirror, false, 0, "imirror"},
    {"emirror", &cmdEmirror, false, 0, "emirror"},
    {"dump", &cmdDump, false, kAnyWords, ""},
    {"hashcol", &cmdHashcol, false, 1, "hashcol COL"},
    {"hashcols", &cmdHashcols, false, 2, "hashcols COLX COLY"},
    {"read", &cmdRead, false, kAnyWords, ""},
    {"stats", &cmdStats, false, 0, "stats"},
    {"write", &cmdWrite, false, kAnyWords, ""},
};

// A word past those the command takes; 0 when there is none.
int strayWord(CommandRow const& row, int argc, char** argv) {
    if (row.words == kAnyWords || argc <= 2 + row.words) {
        return 0;
    }
    return refuse("%s: '%s' is not an argument (quillet %s)", row.name, argv[2 + row.words], row.form);
}

// What the model's commands use: the TRQ1's port, or the window over BAR 0
// of the TRQ24 found. 0, or the exit status once standard error says what
// is missing.
int openDevice(TrqBox const& box) {
    if (box.model == TRQ1) {
        TrqPpOpenFault why;
        if (trq_pp_open(kPortPath, &why) == 0) {
            return 0;
        }
        switch (why.step) {
            case TrqPpOpenFault::kNode:
                if (why.err == ENOENT || why.err == ENODEV || why.err == ENXIO) {
                    HalTools::complain(kProgram, "no parallel port: %s: %s", kPortPath,
                                       std::strerror(why.err));
                } else {
                    HalTools::complain(kProgram, "cannot open the parallel port %s: %s", kPortPath,
                                       std::strerror(why.err));
                }
                break;
            case TrqPpOpenFault::kPrivilege:
                HalTools::complain(
                    kProgram,
                    "the I/O ports of the parallel port's southbridge are refused (%s); quillet needs root",
                    std::strerror(why.err));
                break;
            default:
                HalTools::complain(
                    kProgram,
                    "no southbridge (PCI 1022:746b) switches the parallel port to the FPGA on this box");
                break;
        }
        return kStatusNoDevice;
    }
    std::string why;
    if (box.found && trq_map_bar(box.dev, &why)) {
        return 0;
    }
    std::printf("Unable to map TRQ PCI base.\n");
    if (!box.found) {
        HalTools::complain(kProgram, "no TRQ24 FPGA (PCI %04x:%04x) on this box", kTrq24Vendor, kTrq24Device);
    } else {
        HalTools::complain(kProgram, "%s", why.c_str());
    }
    return kStatusNoDevice;
}

int run(int argc, char** argv, HalTools::FwmCalls const& fwm) {
    if (argc < 2 || same(argv[1], "-h")) {
        print_usage();
        if (argc > 2) {
            return refuse("'%s' is not an argument (quillet -h)", argv[2]);
        }
        return 0;
    }
    TrqBox const box = trq_read_platform(fwm);
    g_model = box.model;
    CommandRow const* row = rowNamed(kCommands, argv[1]);
    if (row == nullptr || (row->trq1Only && g_model != TRQ1)) {
        std::printf("Unknown command\n");
        print_usage();
        if (row != nullptr) {
            return refuse("%s: only the parallel-port FPGA (TRQ1) has it; this box has the PCI one (TRQ24)",
                          row->name);
        }
        return refuse("'%s' is not a command", argv[1]);
    }
    Command c{argc, argv, true, box.found ? trq24_window_length(box.dev) : 0};
    if (int status = row->run(c)) {
        return status;
    }
    if (int status = strayWord(*row, argc, argv)) {
        return status;
    }
    if (int status = openDevice(box)) {
        return status;
    }
    c.checking = false;
    int const status = row->run(c);
    if (g_model == TRQ1) {
        trq_pp_close();
    }
    return status;
}

}  // namespace

TrqModel trq_model() {
    return g_model;
}

TrqBox trq_read_platform(HalTools::FwmCalls const& fwm) {
    TrqBox box;
    std::FILE* in = std::fopen(Hal::rootedPath(kPlatformPath).c_str(), "r");
    if (in == nullptr) {
        return box;
    }
    char line[kLineChars + 1];
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (std::strncmp(line, "platform", 8) != 0) {
            continue;
        }
        char value[kPlatformChars + 1] = {};
        if (std::sscanf(line, "platform=%15s", value) != 1) {
            continue;
        }
        if (std::strncmp(value, "Q916", 4) != 0 && std::strncmp(value, "Q852", 4) != 0) {
            continue;
        }
        box.model = TRQ24;
        FWM_PCI_DEV_T dev = {};
        if (fwm.get_pci_dev(1, kTrq24Vendor, kTrq24Device, &dev) != 0) {
            std::printf("found TRQ24 pci dev at %x:%x.%x\n", dev.bus, dev.devfn >> 3, dev.devfn & 7);
            box.found = true;
            box.dev = dev;
        }
    }
    std::fclose(in);
    return box;
}

void trq_detect_model(HalTools::FwmCalls const& fwm) {
    TrqBox const box = trq_read_platform(fwm);
    g_model = box.model;
    if (box.found) {
        trq_map_bar(box.dev);
    }
}

void print_usage() {
    static char const* const kLines[] = {
        "\n\tUsage: quillet ACT TBL|REG ARGS ...",
        "\t-------------------------------------------------------------------",
        "\tACT := test | dump | read | stats | imirror | emirror \n\t\t| footer | hashcol <col> | hashcols <colX colY> ",
        "\tTBL := c2h | hash | dest | lkup ",
        "\tREG := pmatch | pctl | pcnt | poverflow | irq_mask | hgx ",
        "\tACT=dump  TBL",
        "\tACT=read  TBL offset len",
        "\tACT=read  reg_addr_ffset",
    };
    for (char const* line : kLines) {
        std::printf("%s\n", line);
    }
}

void print_write_usage() {
    print_usage();
    std::printf("%s\n", "\t------ Warning ----- For Diagnose only and at your own risk! ------");
    std::printf("%s\n", "\tACT=write -j reg_offset reg_value");
    std::printf("%s\n", "\tACT=write -j TBL=dest idx module port [num_of_entry]");
    std::printf("\n");
}

int pport_claim_cmd(int seconds) {
    if (int r = pp_claim()) {
        std::printf("error claiming pport.\n");
        return r;
    }
    std::printf("pport claimed.\n");
    std::printf("sleeping %d secs\n", seconds);
    std::fflush(stdout);
    if (seconds > 0) {
        Hal::Time::sleepFor(std::chrono::seconds(seconds));
    }
    pp_release();
    std::printf("released.");
    return 0;
}

int quillet_main(int argc, char** argv, HalTools::FwmCalls const& fwm) {
    int const status = run(argc, argv, fwm);
    std::fflush(stdout);
    return status;
}

void quillet_forget() {
    g_model = TRQ1;
    trq_pp_forget();
    trq24_unmap();
}

}  // namespace Quillet
