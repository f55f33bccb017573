// The firmware manager's log, its display tables and the no-upgrade marker.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "fwm/fwm_internal.h"

extern "C" {

// When set, dbg_log passes every formatted message to this function at any level, and
// lib_log_level is then not consulted.
FWM_LOG_FUNC_T lib_ext_log = nullptr;
// Stdout threshold used only while no external log is installed: a message prints when its level,
// compared as unsigned, is at most this value.
FWM_LOG_T lib_log_level = 5;

// Indexed by the board value through nameAt, so 0 and any index outside the ten entries read as
// "".
const char* const arm_board_name_map[10] = {
    "",
    "ARM_BOARD_CALDRIX",
    "ARM_BOARD_CALDRIX_KZR",
    "ARM_BOARD_PENDRAX2",
    "ARM_BOARD_KIVRANO",
    "ARM_BOARD_KIVRANO_KZR0",
    "ARM_BOARD_KIVRANO_KZR1",
    "ARM_BOARD_ULVARETH",
    "ARM_BOARD_MIBREL",
    "ARM_BOARD_OSTRAVIN",
};

}  // extern "C"

namespace {

template <size_t N>
char const* nameAt(char const* const (&table)[N], long index) {
    // Out-of-range indices, negative or at least N, give "" instead of reading past the table; for
    // kFpgaNames (N = 8), index 8 returns "".
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : "";
}

char const* const kFpgaNames[] = {"", "QBRX", "TRQ", "TRQ24", "FPGA PIC", "ARM", "QBRXE", "QBRXE2"};

char const* const kModeNames[] = {"none", "loading", "inactive", "active", "trial"};

struct PicLocaleRow {
    char const* name;
    int deviceType;
};
// Row index is the PIC locale; row 0 is the fallback for 0 and out-of-range locales, so those give
// name "" and device type 0.
const PicLocaleRow kPicLocales[] = {
    {"", 0},
    {"mezzanine", 1},
    {"second mezzanine", 0},
    {"main", 1},
    {"CAN1 PIC", 2},
    {"CAN2 PIC", 2},
    {"SPR PIC", 2},
    {"FANTRAY PIC", 2},
    {"ANNUNCIATOR1 PIC", 2},
    {"ANNUNCIATOR2 PIC", 2},
    {"", 3},
    {"P8 FANTRAY1 PIC", 2},
    {"P8 FANTRAY2 PIC", 2},
    {"P8 ANNUNCIATOR1 PIC", 2},
    {"P8 ANNUNCIATOR2 PIC", 2},
};

PicLocaleRow const* picLocale(PIC_LOCALE_T locale) {
    size_t const n = sizeof kPicLocales / sizeof kPicLocales[0];
    // Example: locale 4 gives {"CAN1 PIC", 2}; locale 15 (n is 15) falls back to row 0.
    return locale > 0 && static_cast<size_t>(locale) < n ? &kPicLocales[locale] : &kPicLocales[0];
}

// Indexed by command result code; print_error reads only codes 1 to 26.
char const* const kResultTexts[] = {
    "",
    "Success",
    "Illegal Command",
    "Command Length Mismatch",
    "FIFO Read Failed",
    "Data Read Failed",
    "Slot Mismatch",
    "Bitstream Not Loaded",
    "Device Type Mismatch",
    "Version Mismatch",
    "Length Mismatch",
    "Checksum Mismatch",
    "Fpga Not Configured",
    "See Fpga Reason Code",
    "Flash Erase Failed",
    "Flash Read Failed",
    "Flash Write Failed",
    "Bad Slot",
    "Bad Port",
    "Bad Device",
    "Bad Address",
    "Bad Length",
    "I2C Read Failed",
    "I2C Write Failed",
    "Use Get Image Command",
    "Bad Image Mode",
    "Sibling Slot Not Active",
};

// Indexed by FPGA configuration reason; print_reason reads only 1 to 8.
char const* const kReasonTexts[] = {
    "",
    "INIT_B signal is high - should be low",
    "INIT_B signal is low - should be high",
    "BUSY signal is low - should be high",
    "BUSY signal is high - should be low",
    "DONE signal is low - should be high",
    "DONE signal is high - should be low",
    "No Valid Bitstream in Flash",
    "Unable to Configure FPGA for Bitstream Read",
};

}  // namespace

extern "C" {

void fwm_install_log(FWM_LOG_FUNC_T log) {
    lib_ext_log = log;
}

void dbg_log(FWM_LOG_T level, const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf consumes args, so the real formatting pass needs this untouched copy.
    va_copy(again, args);
    int const n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A negative or zero length, from a format error or an empty result, leaves a single NUL, so
    // an empty line is still logged.
    std::vector<char> text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
    if (n > 0) {
        std::vsnprintf(text.data(), text.size(), format, again);
    }
    va_end(again);
    if (lib_ext_log != nullptr) {
        lib_ext_log(level, text.data());
    } else if (static_cast<uint32_t>(lib_log_level) >= static_cast<uint32_t>(level)) {
        std::fprintf(stdout, "%s\n", text.data());
    }
}

const char* fpga_to_str(FWM_FPGA_T kind) {
    return nameAt(kFpgaNames, kind);
}

const char* mode_to_str(FWM_SLOT_MODE_T mode) {
    // Only modes 1 to 4 are indexed; every other value, 0 included, reads "none".
    return mode >= 1 && mode <= 4 ? kModeNames[mode] : kModeNames[0];
}

const char* pic_locale_to_str(PIC_LOCALE_T locale) {
    return picLocale(locale)->name;
}

int get_device_type(PIC_LOCALE_T locale) {
    return picLocale(locale)->deviceType;
}

const char* rp_to_str(RP_LOCALE_T rp) {
    // Every value other than RP_LOCALE_ZRQ is named "LOP".
    return rp == RP_LOCALE_ZRQ ? "ZRQ" : "LOP";
}

const char* arm_board_to_str(FWM_ARM_BOARD_T board) {
    return nameAt(arm_board_name_map, board);
}

void print_error(int code) {
    if (code >= 1 && code <= 26) {
        dbg_log(FWM_LOG_ERR, "Command result: %d (%s).", code, kResultTexts[code]);
    }
}

void print_reason(int reason) {
    if (reason >= 1 && reason <= 8) {
        dbg_log(FWM_LOG_ERR, "FPGA Configuration failed: %d (%s).", reason, kReasonTexts[reason]);
    }
}

// Returns 1 when the no-upgrade marker exists and logs which check is skipped; a null `what`
// prints as empty.
int flag_set(const char* what) {
    if (!Hal::Fwm::existsRooted(FWM_NOUPGRADE_PATH)) {
        return 0;
    }
    dbg_log(FWM_LOG_INFO, "%s found. Skipping %s. Delete this file to enable fw check.", FWM_NOUPGRADE_PATH,
            what != nullptr ? what : "");
    return 1;
}

}  // extern "C"
