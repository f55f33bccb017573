// The module table: one row per (product, subset) with the module's syslog
// facility, level and output switches, and the product table that locates a
// product's rows. Rows this system does not log under belong to the other
// programs of the appliance; they keep their places so that every row sits at
// its product's first row plus its subset.
#include <strings.h>

#include <cstring>

#include "logging/norvlog.h"
#include "logging/norvlog_internal.h"

namespace {

// A product's index in kProducts is its product number, the top byte of a code.
struct Product {
    const char* name;
    // A product's rows are at firstRow plus subset, so firstRow must equal the index in g_table of
    // the product's subset-0 row.
    int firstRow;  // -1: the product has no rows
};

// TALVO, for example, is product 1, and its block begins at row 14.
const Product kProducts[] = {
    {"COMMON", 0}, {"TALVO", 14}, {"PROD2", 78}, {"PROD3", 98}, {"PROD4", -1},
};
const unsigned kProductCount = sizeof(kProducts) / sizeof(kProducts[0]);

// Puts product in bits 24 to 31 and subset in bits 16 to 23 and leaves the low 16 bits zero, e.g.
// product 1, subset 0x29 gives 0x01290000; the level fills two fields of the row.
#define ROW(name, product, subset, level)                                          \
    {                                                                              \
        name, ((product) << 24) | ((subset) << 16), 0x80, level, level, 0, 0, 0, { \
            0, 0                                                                   \
        }                                                                          \
    }

// Rows must stay in index order with no gaps; inserting a row in the middle shifts every later
// product's block and breaks its firstRow.
log_globals g_table[LOG_CODE_TABLE_ROWS] = {
    ROW("COMMON_COMMON", 0, 0x00, 4),      /* 0 */
    ROW("COMMON_RESERVED01", 0, 0x01, 4),  /* 1 */
    ROW("COMMON_NORVLOGGING", 0, 0x02, 7), /* 2 */
    ROW("COMMON_RESERVED03", 0, 0x03, 4),  /* 3 */
    ROW("COMMON_RESERVED04", 0, 0x04, 4),  /* 4 */
    ROW("COMMON_RESERVED05", 0, 0x05, 4),  /* 5 */
    ROW("COMMON_RESERVED06", 0, 0x06, 4),  /* 6 */
    ROW("COMMON_RESERVED07", 0, 0x07, 4),  /* 7 */
    ROW("COMMON_RESERVED08", 0, 0x08, 4),  /* 8 */
    ROW("COMMON_RESERVED09", 0, 0x09, 4),  /* 9 */
    ROW("COMMON_RESERVED0A", 0, 0x0a, 4),  /* 10 */
    ROW("COMMON_RESERVED0B", 0, 0x0b, 4),  /* 11 */
    ROW("COMMON_RESERVED0C", 0, 0x0c, 4),  /* 12 */
    ROW("COMMON_RESERVED0D", 0, 0x0d, 4),  /* 13 */
    ROW("TALVO_COMMON", 1, 0x00, 4),       /* 14 */
    ROW("TALVO_RESERVED01", 1, 0x01, 4),   /* 15 */
    ROW("TALVO_DRAVN", 1, 0x02, 4),        /* 16 */
    ROW("TALVO_RESERVED03", 1, 0x03, 4),   /* 17 */
    ROW("TALVO_RESERVED04", 1, 0x04, 4),   /* 18 */
    ROW("TALVO_RESERVED05", 1, 0x05, 4),   /* 19 */
    ROW("TALVO_RESERVED06", 1, 0x06, 4),   /* 20 */
    ROW("TALVO_RESERVED07", 1, 0x07, 4),   /* 21 */
    ROW("TALVO_RESERVED08", 1, 0x08, 4),   /* 22 */
    ROW("TALVO_RESERVED09", 1, 0x09, 4),   /* 23 */
    ROW("TALVO_RESERVED0A", 1, 0x0a, 4),   /* 24 */
    ROW("TALVO_RESERVED0B", 1, 0x0b, 4),   /* 25 */
    ROW("TALVO_RESERVED0C", 1, 0x0c, 4),   /* 26 */
    ROW("TALVO_RESERVED0D", 1, 0x0d, 4),   /* 27 */
    ROW("TALVO_RESERVED0E", 1, 0x0e, 4),   /* 28 */
    ROW("TALVO_RESERVED0F", 1, 0x0f, 4),   /* 29 */
    ROW("TALVO_RESERVED10", 1, 0x10, 4),   /* 30 */
    ROW("TALVO_RESERVED11", 1, 0x11, 4),   /* 31 */
    ROW("TALVO_RESERVED12", 1, 0x12, 4),   /* 32 */
    ROW("TALVO_RESERVED13", 1, 0x13, 4),   /* 33 */
    ROW("TALVO_RESERVED14", 1, 0x14, 4),   /* 34 */
    ROW("TALVO_RESERVED15", 1, 0x15, 4),   /* 35 */
    ROW("TALVO_RESERVED16", 1, 0x16, 4),   /* 36 */
    ROW("TALVO_RESERVED17", 1, 0x17, 4),   /* 37 */
    ROW("TALVO_RESERVED18", 1, 0x18, 4),   /* 38 */
    ROW("TALVO_RESERVED19", 1, 0x19, 4),   /* 39 */
    ROW("TALVO_RESERVED1A", 1, 0x1a, 4),   /* 40 */
    ROW("TALVO_RESERVED1B", 1, 0x1b, 4),   /* 41 */
    ROW("TALVO_RESERVED1C", 1, 0x1c, 4),   /* 42 */
    ROW("TALVO_RESERVED1D", 1, 0x1d, 4),   /* 43 */
    ROW("TALVO_RESERVED1E", 1, 0x1e, 4),   /* 44 */
    ROW("TALVO_RESERVED1F", 1, 0x1f, 4),   /* 45 */
    ROW("TALVO_RESERVED20", 1, 0x20, 4),   /* 46 */
    ROW("TALVO_RESERVED21", 1, 0x21, 4),   /* 47 */
    ROW("TALVO_RESERVED22", 1, 0x22, 4),   /* 48 */
    ROW("TALVO_RESERVED23", 1, 0x23, 4),   /* 49 */
    ROW("TALVO_RESERVED24", 1, 0x24, 4),   /* 50 */
    ROW("TALVO_RESERVED25", 1, 0x25, 4),   /* 51 */
    ROW("TALVO_RESERVED26", 1, 0x26, 4),   /* 52 */
    ROW("TALVO_RESERVED27", 1, 0x27, 4),   /* 53 */
    ROW("TALVO_RESERVED28", 1, 0x28, 4),   /* 54 */
    ROW("TALVO_TESSL", 1, 0x29, 4),        /* 55 */
    ROW("TALVO_LIBHAL", 1, 0x2a, 4),       /* 56 */
    ROW("TALVO_RESERVED2B", 1, 0x2b, 4),   /* 57 */
    ROW("TALVO_RESERVED2C", 1, 0x2c, 4),   /* 58 */
    ROW("TALVO_RESERVED2D", 1, 0x2d, 4),   /* 59 */
    ROW("TALVO_RESERVED2E", 1, 0x2e, 4),   /* 60 */
    ROW("TALVO_RESERVED2F", 1, 0x2f, 4),   /* 61 */
    ROW("TALVO_RESERVED30", 1, 0x30, 4),   /* 62 */
    ROW("TALVO_RESERVED31", 1, 0x31, 4),   /* 63 */
    ROW("TALVO_RESERVED32", 1, 0x32, 4),   /* 64 */
    ROW("TALVO_RESERVED33", 1, 0x33, 4),   /* 65 */
    ROW("TALVO_RESERVED34", 1, 0x34, 4),   /* 66 */
    ROW("TALVO_RESERVED35", 1, 0x35, 4),   /* 67 */
    ROW("TALVO_RESERVED36", 1, 0x36, 4),   /* 68 */
    ROW("TALVO_RESERVED37", 1, 0x37, 4),   /* 69 */
    ROW("TALVO_RESERVED38", 1, 0x38, 4),   /* 70 */
    ROW("TALVO_RESERVED39", 1, 0x39, 4),   /* 71 */
    ROW("TALVO_RESERVED3A", 1, 0x3a, 4),   /* 72 */
    ROW("TALVO_RESERVED3B", 1, 0x3b, 4),   /* 73 */
    ROW("TALVO_RESERVED3C", 1, 0x3c, 4),   /* 74 */
    ROW("TALVO_RESERVED3D", 1, 0x3d, 4),   /* 75 */
    ROW("TALVO_RESERVED3E", 1, 0x3e, 4),   /* 76 */
    ROW("TALVO_RESERVED3F", 1, 0x3f, 4),   /* 77 */
    ROW("PROD2_RESERVED00", 2, 0x00, 4),   /* 78 */
    ROW("PROD2_RESERVED01", 2, 0x01, 4),   /* 79 */
    ROW("PROD2_RESERVED02", 2, 0x02, 4),   /* 80 */
    ROW("PROD2_RESERVED03", 2, 0x03, 4),   /* 81 */
    ROW("PROD2_RESERVED04", 2, 0x04, 4),   /* 82 */
    ROW("PROD2_RESERVED05", 2, 0x05, 4),   /* 83 */
    ROW("PROD2_RESERVED06", 2, 0x06, 4),   /* 84 */
    ROW("PROD2_RESERVED07", 2, 0x07, 4),   /* 85 */
    ROW("PROD2_RESERVED08", 2, 0x08, 4),   /* 86 */
    ROW("PROD2_RESERVED09", 2, 0x09, 4),   /* 87 */
    ROW("PROD2_RESERVED0A", 2, 0x0a, 4),   /* 88 */
    ROW("PROD2_RESERVED0B", 2, 0x0b, 4),   /* 89 */
    ROW("PROD2_RESERVED0C", 2, 0x0c, 4),   /* 90 */
    ROW("PROD2_RESERVED0D", 2, 0x0d, 4),   /* 91 */
    ROW("PROD2_RESERVED0E", 2, 0x0e, 4),   /* 92 */
    ROW("PROD2_RESERVED0F", 2, 0x0f, 4),   /* 93 */
    ROW("PROD2_RESERVED10", 2, 0x10, 4),   /* 94 */
    ROW("PROD2_RESERVED11", 2, 0x11, 4),   /* 95 */
    ROW("PROD2_RESERVED12", 2, 0x12, 4),   /* 96 */
    ROW("PROD2_RESERVED13", 2, 0x13, 4),   /* 97 */
    ROW("PROD3_RESERVED00", 3, 0x00, 4),   /* 98 */
    ROW("PROD3_RESERVED01", 3, 0x01, 4),   /* 99 */
    ROW("PROD3_RESERVED02", 3, 0x02, 4),   /* 100 */
    ROW("PROD3_RESERVED03", 3, 0x03, 4),   /* 101 */
    ROW("PROD3_RESERVED04", 3, 0x04, 4),   /* 102 */
    ROW("PROD3_RESERVED05", 3, 0x05, 4),   /* 103 */
    ROW("PROD3_RESERVED06", 3, 0x06, 4),   /* 104 */
    ROW("PROD3_RESERVED07", 3, 0x07, 4),   /* 105 */
    ROW("PROD3_RESERVED08", 3, 0x08, 4),   /* 106 */
    ROW("PROD3_RESERVED09", 3, 0x09, 4),   /* 107 */
    ROW("PROD3_RESERVED0A", 3, 0x0a, 4),   /* 108 */
    ROW("PROD3_RESERVED0B", 3, 0x0b, 4),   /* 109 */
    ROW("PROD3_RESERVED0C", 3, 0x0c, 4),   /* 110 */
    ROW("PROD3_RESERVED0D", 3, 0x0d, 4),   /* 111 */
    ROW("PROD3_RESERVED0E", 3, 0x0e, 4),   /* 112 */
    ROW("PROD3_RESERVED0F", 3, 0x0f, 4),   /* 113 */
    ROW("PROD3_RESERVED10", 3, 0x10, 4),   /* 114 */
    ROW("PROD3_RESERVED11", 3, 0x11, 4),   /* 115 */
};

#undef ROW

// Its code has product byte 0xff, past kProductCount, and unlike the table rows its second level
// field is 0.
log_globals g_default = {"UNKNOWN_UNKNOWN", 0xffffffffu, 0x80, 7, 0, 0, 0, 0, {0, 0}};

static_assert(sizeof(g_table) / sizeof(g_table[0]) == LOG_CODE_TABLE_ROWS, "module table size");

}  // namespace

namespace norvlog {

// Example: code 0x01290005 gives product 1 and subset 0x29, so row 14 + 41 = 55, TALVO_TESSL. The
// low 16 bits play no part.
log_globals* findRow(uint32_t code) {
    unsigned product = code >> 24;
    // Product 4 has firstRow -1 and product 5 or higher is past the table, so both give null.
    if (product >= kProductCount || kProducts[product].firstRow < 0) {
        return nullptr;
    }
    unsigned subset = (code >> 16) & 0xff;
    unsigned row = static_cast<unsigned>(kProducts[product].firstRow) + subset;
    // The subset check catches a subset past its product's block: product 2 with subset 0x14 lands
    // on row 98, which holds PROD3 subset 0, so null results rather than another product's row.
    if (row >= LOG_CODE_TABLE_ROWS || ((g_table[row].code >> 16) & 0xff) != subset) {
        return nullptr;
    }
    return &g_table[row];
}

}  // namespace norvlog

extern "C" {

// Nothing is masked: a subset above 0xff spills into the product byte, e.g. subset 0x100 sets bit
// 24.
unsigned log_mkCode(unsigned product, unsigned subset) {
    return (product << 24) | (subset << 16);
}

struct log_globals* log_findGlobalsForErrno(unsigned code) {
    return norvlog::findRow(code);
}

struct log_globals* log_getDefaultGlobals(void) {
    return &g_default;
}

// Only the product range is checked, so product 4 gets a name although it has no rows.
const char* log_getProductName(unsigned code) {
    unsigned product = code >> 24;
    return product < kProductCount ? kProducts[product].name : nullptr;
}

// Gives the text after the first underscore of the row's name, e.g. "LIBHAL" for "TALVO_LIBHAL".
// It points into the table's own name string.
const char* log_getSubsetName(unsigned code) {
    log_globals* row = norvlog::findRow(code);
    if (row == nullptr) {
        return nullptr;
    }
    const char* us = std::strchr(row->name, '_');
    return us != nullptr ? us + 1 : nullptr;
}

// Gives the live table, so changes made through *table affect every later lookup and binding.
// Either pointer may be null.
void log_getCodeTable(struct log_globals** table, int* rows) {
    if (table != nullptr) {
        *table = g_table;
    }
    if (rows != nullptr) {
        *rows = LOG_CODE_TABLE_ROWS;
    }
}

// Scans every row in order and returns the first match; the range excludes end. The length must
// match exactly, so "talvo_tes" does not match TALVO_TESSL. Letter case is ignored. An empty range
// matches no row.
struct log_globals* log_findGlobalsForString(const char* start, const char* end) {
    if (start == nullptr || end == nullptr || end < start) {
        return nullptr;
    }
    size_t len = static_cast<size_t>(end - start);
    for (log_globals& row : g_table) {
        if (std::strlen(row.name) == len && strncasecmp(row.name, start, len) == 0) {
            return &row;
        }
    }
    return nullptr;
}

// The site is static so that it is bound once and reused on every failed lookup. Its code is
// product 0, subset 2 with 1 in the low bits, and subset 2 names row 2, COMMON_NORVLOGGING.
struct log_globals* log_getGlobalsForProdSubStr(const char* name) {
    static log_site site = {log_mkCode(0, 2) | 1,
                            "Unable to find defaults for $prod_sub!",
                            "norvlogging",
                            "log_getGlobalsForProdSubStr",
                            1107,
                            nullptr,
                            0,
                            0,
                            0,
                            0,
                            0,
                            nullptr};
    // A null name skips the search and goes straight to the report and the default row.
    log_globals* row = name != nullptr ? log_findGlobalsForString(name, name + std::strlen(name)) : nullptr;
    if (row != nullptr) {
        return row;
    }
    // The variable arguments are key/value pairs that end with two nulls; name may itself be null.
    // selfLog is used so the caller's scratch area is left as it was.
    norvlog::selfLog(3, &site, "prod_sub", name, static_cast<const char*>(nullptr),
                     static_cast<const char*>(nullptr));
    // Callers therefore never get null, but on failure they get the shared default row.
    return &g_default;
}

}  // extern "C"
