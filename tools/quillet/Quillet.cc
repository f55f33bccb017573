// quillet's entry: the usage, the model selection, the port or window it
// needs, and the commands of both models.
#include "tools/quillet/Quillet.h"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/HalRoot.h"
#include "base/TimeSource.h"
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

int const kStatusBadArgument = 1;
int const kStatusNoDevice = 255;

bool same(char const* a, char const* b) {
    return strcasecmp(a, b) == 0;
}

char const* onOff(uint32_t value, unsigned bit) {
    return (value >> bit & 1) != 0 ? "on" : "off";
}

// ---- Commands; each gives the exit status ----

int cmdTest(int, char**) {
    return 0;
}

// The control displays: the TRQ24 dumps its register; on the TRQ1 the
// register (`name` in the error) is read and `show` prints its line.
template <class Show>
int showControl(void (*dump24)(), int (*read)(uint32_t*), char const* name, Show show) {
    if (g_model == TRQ24) {
        dump24();
        return 0;
    }
    uint32_t v = 0;
    if (read(&v) != 0) {
        std::printf("error: unable to read %s\n", name);
        return kStatusBadArgument;
    }
    show(v);
    return 0;
}

int cmdFooter(int, char**) {
    return showControl(trq24_inxform_ctl, trq_inxform_ctl_read, "inxform_control", [](uint32_t v) {
        std::printf("hg_footer=%s, trace_footer=%s   (inxform_control=0x%08x)\n", onOff(v, 0), onOff(v, 1),
                    v);
    });
}

int cmdImirror(int, char**) {
    return showControl(trq24_inxform_ctl, trq_inxform_ctl_read, "inxform_control", [](uint32_t v) {
        std::printf("ingress mirror = %s   (inxform_control=0x%08x)\n", onOff(v, 16), v);
    });
}

int cmdEmirror(int, char**) {
    return showControl(trq24_egxform_ctl, trq_egxform_ctl_read, "egrform_control", [](uint32_t v) {
        std::printf("egress mirror = %s   (egxform_control=0x%08x)\n", onOff(v, 16), v);
    });
}

struct DumpRow {
    char const* name;
    void (*dump)();
};
DumpRow const kDumps[] = {
    {"c2h", &trq_dump_c2h},
    {"hash", &trq_dump_hash},
    {"dest", &trq_dump_dest},
    {"lkup", &trq_dump_egxform},
};

int cmdDump(int argc, char** argv) {
    if (argc < 3) {
        std::printf("Invalid dump arguments\n");
        return 0;
    }
    for (int i = 2; i < argc; ++i) {
        DumpRow const* row = nullptr;
        for (DumpRow const& d : kDumps) {
            if (same(argv[i], d.name)) {
                row = &d;
            }
        }
        if (row != nullptr) {
            row->dump();
        } else {
            std::printf("Invalid dump table arguments\n");
        }
    }
    return 0;
}

bool columnOk(int column) {
    if (column < 0 || column >= static_cast<int>(kTrqHashColumns)) {
        std::printf("invalid hash column %d\n", column);
        return false;
    }
    return true;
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

int cmdHashcol(int argc, char** argv) {
    if (argc < 3) {
        std::printf("missing hash column number\n");
        return 0;
    }
    int const column = std::atoi(argv[2]);
    if (!columnOk(column)) {
        return kStatusBadArgument;
    }
    if (g_model == TRQ24) {
        trq24_dump_hash_col(column);
        return 0;
    }
    std::vector<uint32_t> words;
    if (!readWholeHash(words)) {
        return 0;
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

int cmdHashcols(int argc, char** argv) {
    if (argc < 4) {
        std::printf("missing hash column range\n");
        return 0;
    }
    int const first = std::atoi(argv[2]);
    int const last = std::atoi(argv[3]);
    if (!columnOk(first) || !columnOk(last)) {
        return kStatusBadArgument;
    }
    if (g_model == TRQ24) {
        trq24_dump_hash_cols(first, last);
        return 0;
    }
    std::vector<uint32_t> words;
    if (!readWholeHash(words)) {
        return 0;
    }
    std::printf("    ");
    for (int c = first; c <= last; ++c) {
        std::printf(" %2d", c);
    }
    std::printf("\n");
    for (uint32_t r = 0; r < kTrqHashRows; ++r) {
        std::printf("%4d", static_cast<int>(r));
        for (int c = first; c <= last; ++c) {
            std::printf(" %2d", trq_hash_byte(words.data(), static_cast<uint32_t>(c), r));
        }
        std::printf("\n");
    }
    return 0;
}

// ---- read REG ----

void trq1Pmatch() {
    uint32_t v = 0;
    if (trq_pmatch_read(&v) != 0) {
        std::printf("error reading parse_pmatch\n");
        return;
    }
    std::printf("parse_pmatch entry is 0x%08x:\nda_mask module id/port(%d,%d), da_match(%d,%d).\n", v,
                (v >> 21) & 0x7F, (v >> 16) & 0x1F, (v >> 5) & 0x7F, v & 0x1F);
}

void trq1Pctl() {
    int enabled = 0;
    if (trq_parse_ctl_read(&enabled) != 0) {
        std::printf("error reading parse_ctl\n");
        return;
    }
    std::printf(enabled != 0 ? "pass through mode is enabled.\n" : "pass through mode is disabled.\n");
}

void trq1Pcnt() {
    uint32_t v = 0;
    if (trq_parse_cnt_read(&v) != 0) {
        std::printf("error reading parse count\n");
        return;
    }
    std::printf("TRQ packet parse count is %d(0x%x).\n", static_cast<int>(v), v);
}

void trq1Poverflow() {
    uint32_t v = 0;
    if (trq_parse_overflow_read(&v) != 0) {
        std::printf("error reading parse overflow count\n");
        return;
    }
    std::printf("TRQ packet parse overflow count is %d(0x%x).\n", static_cast<int>(v), v);
}

void trq1IrqMask() {
    uint32_t v = 0;
    if (trq_irq_mask_read(&v) != 0) {
        std::printf("error reading irq mask\n");
        return;
    }
    std::printf("irq mask:  %08x\n", v);
}

void trq1Mac() {
    std::printf("TRQ MAC registers:\n");
    for (uint32_t n = 0; n < kTrqMacRegs; ++n) {
        uint32_t v = 0;
        if (trq_mac_reg_read(n, &v) != 0) {
            v = 0xBAD;
        }
        std::printf("    0x%02x:  0x%04x", n, v & 0xFFFF);
        if (n % 4 == 3) {
            std::printf("\n");
        }
    }
    std::printf("\n");
}

void trq1Version() {
    uint32_t v = 0;
    if (trq_reg_read(TRQ_REG_VERSION, &v) != 0) {
        std::printf("error reading version\n");
        return;
    }
    std::printf("version: %x\n", v);
}

void trq1Hgx() {
    std::printf("hg transform register not supported on TRQ1.\n");
}

struct RegRow {
    char const* name;
    void (*trq1)();
    void (*trq24)();
};
RegRow const kRegs[] = {
    {"hgx", &trq1Hgx, &trq24_higig_mods},
    {"pmatch", &trq1Pmatch, &trq24_pmatch},
    {"pctl", &trq1Pctl, &trq24_parse_ctl},
    {"pcnt", &trq1Pcnt, &trq24_parse_cnt},
    {"poverflow", &trq1Poverflow, &trq24_parse_overflow},
    {"irq_mask", &trq1IrqMask, &trq24_irq_mask},
    {"mac", &trq1Mac, &trq24_mac_regs},
    {"version", &trq1Version, &trq24_version},
};

// A TRQ24 register offset as typed; false (reported) when it names no whole
// word of the window.
bool trq24Offset(char const* text, uint32_t& offset) {
    long const value = std::strtol(text, nullptr, 0);
    if (!trq24_reg_offset_ok(value)) {
        std::printf("invalid register offset %s\n", text);
        return false;
    }
    offset = static_cast<uint32_t>(value);
    return true;
}

int readReg(char const* name) {
    for (RegRow const& r : kRegs) {
        if (same(name, r.name)) {
            (g_model == TRQ24 ? r.trq24 : r.trq1)();
            return 0;
        }
    }
    if (g_model == TRQ1) {
        std::printf("Invalid read arguments\n");
        return 0;
    }
    uint32_t offset = 0;
    if (!trq24Offset(name, offset)) {
        return kStatusBadArgument;
    }
    trq24_read_reg(offset);
    return 0;
}

// ---- read TBL OFFSET LEN ----

void trq1ReadC2h(long offset, long length) {
    uint32_t const at = trq_arg_u32(offset);
    uint32_t const n = trq_arg_u32(length);
    // Sized to the table: the bounds check admits any length up to it.
    std::vector<uint32_t> words(kTrqC2hWords);
    if (int r = trq_c2h_read(words.data(), at, n)) {
        std::printf("C2H table read error, error code:%d\n", r);
        return;
    }
    print_table(TRQ_REG_C2H_TABLE, at, n, words.data());
}

void trq1ReadHash(long offset, long length) {
    uint32_t const at = trq_arg_u32(offset);
    uint32_t const n = trq_arg_u32(length);
    uint32_t const row = at % kTrqHashRows;
    uint32_t const column = at / kTrqHashRows;
    unsigned char bytes[kTrqHashMaxBytes];
    if (int r = trq_hash_read_bytes(bytes, row, column, n)) {
        std::printf("Hash table read error, error code:%d\n", r);
        return;
    }
    print_hash_table(row, column, n, bytes);
}

void trq1ReadDest(long offset, long length) {
    uint32_t const at = trq_arg_u32(offset);
    uint32_t const n = trq_arg_u32(length);
    uint32_t words[kTrqDestWords];
    if (int r = trq_dest_read(words, at, n)) {
        std::printf("Dest table read error, error code:%d\n", r);
        return;
    }
    print_table(TRQ_REG_DEST_LKUP_DEST, at, n, words);
}

void trq1ReadEgxform(long offset, long length) {
    uint32_t const at = trq_arg_u32(offset);
    uint32_t const n = trq_arg_u32(length);
    std::vector<uint32_t> words(kTrqEgxformWords);
    if (int r = trq_egxform_read(words.data(), at, n)) {
        std::printf("Egress Lookup table read error, code:%d\n", r);
        return;
    }
    print_table(TRQ_REG_EGXFORM_LKUP_TBL, at, n, words.data());
}

struct TableRow {
    char const* name;
    void (*trq1)(long, long);
    void (*trq24)(long, long);
};
TableRow const kTables[] = {
    {"c2h", &trq1ReadC2h, &trq24_read_c2h},
    {"hash", &trq1ReadHash, &trq24_read_hash},
    {"dest", &trq1ReadDest, &trq24_read_dest},
    {"lkup", &trq1ReadEgxform, &trq24_read_egxform},
};

int cmdRead(int argc, char** argv) {
    if (argc == 3) {
        return readReg(argv[2]);
    }
    if (argc != 5) {
        std::printf("Invalid read arguments\n");
        return 0;
    }
    for (TableRow const& t : kTables) {
        if (same(argv[2], t.name)) {
            (g_model == TRQ24 ? t.trq24 : t.trq1)(std::atol(argv[3]), std::atol(argv[4]));
            return 0;
        }
    }
    std::printf("Invalid read table arguments\n");
    return 0;
}

int cmdStats(int, char**) {
    if (g_model == TRQ24) {
        trq24_hit_counters();
        return 0;
    }
    uint32_t words[kTrqHitCounters];
    if (trq_hit_counters_read(words) != 0) {
        std::printf("error reading dest hit counters\n");
        return 0;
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

int cmdWrite(int argc, char** argv) {
    if (g_model == TRQ1 || argc < 3) {
        return 0;
    }
    if (same(argv[2], "-h")) {
        print_write_usage();
        return 0;
    }
    if (!same(argv[2], "-j")) {
        return 0;
    }
    if ((argc == 7 || argc == 8) && same(argv[3], "dest")) {
        trq24_write_dest(std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                         argc == 8 ? std::atoi(argv[7]) : 1);
        return 0;
    }
    if (argc == 5) {
        uint32_t offset = 0;
        if (!trq24Offset(argv[3], offset)) {
            return kStatusBadArgument;
        }
        trq24_write_reg(offset, static_cast<uint32_t>(std::strtol(argv[4], nullptr, 0)));
    }
    return 0;
}

struct CommandRow {
    char const* name;
    int (*run)(int argc, char** argv);
};
CommandRow const kCommands[] = {
    {"test", &cmdTest},   {"footer", &cmdFooter},   {"imirror", &cmdImirror},   {"emirror", &cmdEmirror},
    {"dump", &cmdDump},   {"hashcol", &cmdHashcol}, {"hashcols", &cmdHashcols}, {"read", &cmdRead},
    {"stats", &cmdStats}, {"write", &cmdWrite},
};

int dispatch(int argc, char** argv) {
    for (CommandRow const& c : kCommands) {
        if (same(argv[1], c.name)) {
            return c.run(argc, argv);
        }
    }
    std::printf("Unknown command\n");
    print_usage();
    return 0;
}

// "claim" on TRQ1, with the port open; gives the exit status.
int claimCommand(int argc, char** argv) {
    int status = 0;
    if (argc == 3) {
        status = pport_claim_cmd(std::atoi(argv[2])) == 0 ? 0 : kStatusNoDevice;
        std::printf("exiting\n");
    } else {
        std::printf("usage: claim X   (where X is delay in seconds)\n");
        std::printf("exiting\n");
        // Nothing was held: a script must not take the port for claimed.
        status = kStatusBadArgument;
    }
    trq_pp_close();
    return status;
}

int run(int argc, char** argv, HalTools::FwmCalls const& fwm) {
    if (argc < 2 || same(argv[1], "-h")) {
        print_usage();
        return 0;
    }
    trq_detect_model(fwm);
    if (g_model == TRQ1) {
        if (trq_pp_open(kPortPath) != 0) {
            return kStatusNoDevice;
        }
        if (same(argv[1], "claim")) {
            return claimCommand(argc, argv);
        }
    } else if (!trq24_mapped()) {
        std::printf("Unable to map TRQ PCI base.\n");
        return kStatusNoDevice;
    }
    int const status = dispatch(argc, argv);
    if (g_model == TRQ1) {
        trq_pp_close();
    }
    return status;
}

}  // namespace

TrqModel trq_model() {
    return g_model;
}

void trq_detect_model(HalTools::FwmCalls const& fwm) {
    std::FILE* in = std::fopen(Hal::rootedPath(kPlatformPath).c_str(), "r");
    if (in == nullptr) {
        return;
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
        g_model = TRQ24;
        FWM_PCI_DEV_T dev = {};
        if (fwm.get_pci_dev(1, kTrq24Vendor, kTrq24Device, &dev) != 0) {
            std::printf("found TRQ24 pci dev at %x:%x.%x\n", dev.bus, dev.devfn >> 3, dev.devfn & 7);
            trq_map_bar(dev);
        }
    }
    std::fclose(in);
}

void print_usage() {
    static char const* const kLines[] = {
        "\n\tUsage: quillet ACT TBL|REG ARGS ...",
        "\t-------------------------------------------------------------------",
        "\tACT := test | dump | read | stats | imirror | emirror \n\t\t| footer | hashcol <col> | hashcols "
        "<colX colY> ",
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
