// Tables: registration with its checks, the meta tables that describe a
// segment to its readers, key columns and the accessors.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "stats/velk_internal.h"

namespace {

// An empty name fails here, since the terminator is neither a letter nor ".". The name must not be
// null: callers check that first.
bool lower(char c) {
    return c >= 'a' && c <= 'z';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Table names: a lower-case letter or "." (the meta tables), then
// lower-case letters, digits, "_" and "/", at most 48 characters.
bool validTableName(char const* name) {
    if (!lower(name[0]) && name[0] != '.') {
        return false;
    }
    // n counts the first character too, so the limit is on the whole name. A name of exactly
    // VELK_NAME_MAX characters passes.
    size_t n = 1;
    for (char const* p = name + 1; *p != '\0'; ++p, ++n) {
        if (!(lower(*p) || digit(*p) || *p == '_' || *p == '/')) {
            return false;
        }
    }
    return n <= VELK_NAME_MAX;
}

// Column names: a lower-case letter or a digit, then lower-case letters,
// digits, "_" and ".", at most 48 characters.
bool validColumnName(char const* name) {
    // An empty name fails the first-character test, because '\0' is neither a letter nor a digit.
    if (name == nullptr || !(lower(name[0]) || digit(name[0]))) {
        return false;
    }
    size_t n = 1;
    for (char const* p = name + 1; *p != '\0'; ++p, ++n) {
        if (!(lower(*p) || digit(*p) || *p == '_' || *p == '.')) {
            return false;
        }
    }
    return n <= VELK_NAME_MAX;
}

// Every column a valid name and a byte range of its own inside the row.
bool validColumns(__VELKCOL const* cols, uint32_t ncols, uint32_t rowsize) {
    // One counter per byte of the row, zeroed by calloc. velk_table_register has already rejected
    // a row size of 0 before calling this. If ncols is 0, cols is never read.
    unsigned char* cover = static_cast<unsigned char*>(calloc(rowsize, 1));
    if (cover == nullptr) {
        return false;
    }
    bool ok = true;
    for (uint32_t i = 0; ok && i < ncols; ++i) {
        __VELKCOL const& c = cols[i];
        // The sum is taken in 64 bits, so a huge size plus an offset cannot wrap around to a value
        // below rowsize. Zero-width columns are refused.
        ok = validColumnName(c.name) && static_cast<uint64_t>(c.size) + c.offset <= rowsize && c.size != 0;
        for (uint32_t b = 0; ok && b < c.size; ++b) {
            // A byte that an earlier column already claimed reaches 2, and the check fails. For
            // example, a column at offset 0 of width 4 and one at offset 2 of width 2 meet at byte
            // 2. The counter stops at 2, so it cannot overflow.
            ok = ++cover[c.offset + b] == 1;
        }
    }
    free(cover);
    return ok;
}

// The field must leave room for a NUL after the name. That NUL is also checked, so "foo" does not
// match a stored "foobar".
bool tdNameIs(unsigned char const* td, char const* name) {
    size_t n = strlen(name);
    return n < VELK_NAME_FIELD && memcmp(td + VELK_TD_NAME, name, n) == 0 && td[VELK_TD_NAME + n] == '\0';
}

// The names are strdup copies owned by the table. Only the first col_count are freed, which makes
// this correct on a partly built table. key_col entries share those name pointers, so only the
// array itself is freed.
void freeTable(__VELKTABLE* t) {
    for (uint32_t c = 0; c < t->col_count; ++c) {
        free(const_cast<char*>(t->col[c].name));
    }
    free(t->col);
    free(t->key_col);
    velkidx_free(&t->free);
    free(t);
}

// Returns nullptr for an id past the index. A slot inside the index may itself be null.
__VELKTABLE* tableAt(__VELK* h, uint32_t id) {
    return id < h->tables.c ? static_cast<__VELKTABLE*>(h->tables.p[id]) : nullptr;
}

}  // namespace

extern "C" {

// These describe the rows of ".table" as {name, width, offset, type, rule}. The widths match how
// velk_table_register and velk_table_count_rows write the row: 4 bytes for rows, 2 each for rowsz
// and cols, 1 for is_sorted.
const __VELKCOL velk_table_cols[5] = {
    {"name", VELK_NAME_FIELD, VELK_TD_NAME, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"rows", 4, VELK_TD_ROWS, VELK_TYPE_UINT, VELK_RULE_SUM},
    {"rowsz", 2, VELK_TD_ROWSZ, VELK_TYPE_UINT, VELK_RULE_MAX},
    {"cols", 2, VELK_TD_COLS, VELK_TYPE_UINT, VELK_RULE_MAX},
    {"is_sorted", 1, VELK_TD_SORTED, VELK_TYPE_UINT, VELK_RULE_MIN},
};

// Label rows have two key columns, name and ctime.
const __VELKCOL velk_label_cols[4] = {
    {"tree", 8, VELK_LB_TREE, VELK_TYPE_TEXT, VELK_RULE_MIN},
    {"name", VELK_NAME_FIELD, VELK_LB_NAME, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"ctime", 26, VELK_LB_CTIME, VELK_TYPE_TEXT, VELK_RULE_KEY},
    {"time", 4, VELK_LB_TIME, VELK_TYPE_INT, VELK_RULE_MAX},
};

void velk_table_count_rows(__VELKTABLE* t, int32_t delta) {
    unsigned char* rows = t->td + VELK_TD_ROWS;
    // The delta goes through unsigned wrap-around, so negative values subtract. For example, 5 +
    // (uint32_t)-1 gives 4.
    velk_put32(rows, velk_get32(rows) + static_cast<uint32_t>(delta));
}

// This takes two passes: the first counts the key columns, the second copies them in column order.
// The copies are struct copies, so they borrow each name from t->col. With no key columns, or when
// malloc fails, key_col is left null with a count of 0.
int velk_pull_key_cols(__VELKTABLE* t) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < t->col_count; ++i) {
        n += t->col[i].rule == VELK_RULE_KEY;
    }
    t->key_col = nullptr;
    t->key_col_count = 0;
    if (n == 0) {
        return 0;
    }
    t->key_col = static_cast<__VELKCOL*>(malloc(n * sizeof(__VELKCOL)));
    if (t->key_col == nullptr) {
        return -1;
    }
    for (uint32_t i = 0; i < t->col_count; ++i) {
        if (t->col[i].rule == VELK_RULE_KEY) {
            t->key_col[t->key_col_count++] = t->col[i];
        }
    }
    return 0;
}

__VELKTABLE* velk_table(__VELK* h, const char* name) {
    if (h == nullptr || name == nullptr) {
        return nullptr;
    }
    // The scan ends at the first empty slot. Tables whose td is still null are skipped: these are
    // tables added to the index whose description row is not yet written.
    for (uint32_t i = 0; i < h->tables.c && h->tables.p[i] != nullptr; ++i) {
        __VELKTABLE* t = static_cast<__VELKTABLE*>(h->tables.p[i]);
        if (t->td != nullptr && tdNameIs(t->td, name)) {
            return t;
        }
    }
    return nullptr;
}

const char* velk_table_name(const __VELKTABLE* t) {
    // Points into the table's row in ".table". Nothing is copied.
    return reinterpret_cast<const char*>(t->td + VELK_TD_NAME);
}

int velk_table_row_size(__VELK* h, const char* name, uint32_t* rowsize) {
    __VELKTABLE* t = velk_table(h, name);
    // *rowsize is written even on failure; it is set to 0 then.
    if (rowsize != nullptr) {
        *rowsize = t != nullptr ? t->rowsize : 0;
    }
    if (t == nullptr) {
        errno = ENOENT;
        return -1;
    }
    return 0;
}

int velk_table_info(__VELK* h, const char* name, __VELKCOL** cols, uint32_t* ncols) {
    __VELKTABLE* t = velk_table(h, name);
    // *cols is the table's own array, which freeTable releases along with the table.
    if (cols != nullptr) {
        *cols = t != nullptr ? t->col : nullptr;
    }
    if (ncols != nullptr) {
        *ncols = t != nullptr ? t->col_count : 0;
    }
    if (t == nullptr) {
        errno = ENOENT;
        return -1;
    }
    return 0;
}

int velk_is_table_sorted(__VELK* h, const char* name) {
    __VELKTABLE* t = velk_table(h, name);
    // An unknown table reads as 0, the same as unsorted, and errno is not set.
    return t != nullptr ? velk_get8(t->td + VELK_TD_SORTED) : 0;
}

int velk_table_register(__VELK* h, __VELKTABLE** out, const char* name, const __VELKCOL* cols,
                        uint32_t ncols, uint32_t rowsize) {
    // Cleared first, so every failure leaves *out null.
    if (out != nullptr) {
        *out = nullptr;
    }
    // A row size of 0 gives slabs of zero-unit rows that no slot fits in;
    // one past 16 bits cannot be told to readers.
    if (h == nullptr || (cols == nullptr && ncols != 0) || name == nullptr || !validTableName(name) ||
        velk_table(h, name) != nullptr || rowsize == 0 || rowsize > UINT16_MAX ||
        !validColumns(cols, ncols, rowsize)) {
        // Checks run in order: the name is tested for null before its characters are read, and
        // validColumns runs only once rowsize is within 1..UINT16_MAX. An existing name also gives
        // EINVAL.
        errno = EINVAL;
        return -1;
    }

    // calloc zeroes col, col_count, key_col, td and flags. This lets freeTable run at any point
    // below.
    __VELKTABLE* t = static_cast<__VELKTABLE*>(calloc(1, sizeof(__VELKTABLE)));
    if (t == nullptr) {
        return -1;
    }
    t->stat = h;
    if (ncols != 0) {
        t->col = static_cast<__VELKCOL*>(calloc(ncols, sizeof(__VELKCOL)));
        if (t->col == nullptr) {
            freeTable(t);
            return -1;
        }
        for (uint32_t i = 0; i < ncols; ++i) {
            t->col[i] = cols[i];
            t->col[i].name = strdup(cols[i].name);
            if (t->col[i].name == nullptr) {
                freeTable(t);
                return -1;
            }
            // Raised only after each strdup succeeds, so freeTable frees exactly the names made so
            // far.
            t->col_count = i + 1;
        }
    }
    // From here the table is in the index without a td. velk_table skips it until t->td is set.
    int pos = velkidx_add(&h->tables, t);
    if (pos < 0) {
        freeTable(t);
        return -1;
    }
    t->tableid = static_cast<uint16_t>(pos);
    t->rowsize = rowsize;

    // When t itself took id VELK_TID_TABLE, meta is t, and its description row is allocated in its
    // own slabs.
    __VELKTABLE* meta = tableAt(h, VELK_TID_TABLE);
    // Everything the fail path reads is declared before the first goto, since a jump may not cross
    // an initialized declaration. tdTaken, tdCounted and colTaken record how far registration got,
    // so the fail path undoes only that much.
    __VELKTABLE* columns = nullptr;
    uint32_t tdId = 0;
    bool tdTaken = false;
    bool tdCounted = false;
    uint32_t* colIds = nullptr;
    uint32_t colTaken = 0;
    unsigned char* row;

    if (velk_pull_key_cols(t) != 0) {
        goto fail;
    }
    if (velk_row_alloc(h, meta, &tdId, &row) != 0) {
        goto fail;
    }
    tdTaken = true;
    // The zero fill also sets the row count to 0 and is_sorted to 0.
    memset(row, 0, VELK_TD_SIZE);
    velk_put_text(row + VELK_TD_NAME, VELK_NAME_FIELD, name);
    velk_put16(row + VELK_TD_ROWSZ, static_cast<uint16_t>(rowsize));
    velk_put16(row + VELK_TD_COLS, static_cast<uint16_t>(ncols));
    velk_put16(row + VELK_TD_TABLEID, t->tableid);
    t->td = row;
    t->root = row + VELK_TD_ROOT;
    // ".table" lists its own first slab once its row exists.
    if (velk_row_insert(h, meta, tdId) != 0) {
        goto fail;
    }
    // A new row makes ".table" one longer and no longer known to be sorted.
    velk_table_count_rows(meta, 1);
    velk_table_set_sorted(meta, 0);
    tdCounted = true;

    // Registering ".table" brings in ".column" at once, so the column rows below have a table to
    // go into.
    if (t->tableid == VELK_TID_TABLE &&
        velk_table_register(h, nullptr, ".column", nullptr, 0, VELK_CD_SIZE) != 0) {
        goto fail;
    }

    columns = tableAt(h, VELK_TID_COLUMN);
    if (ncols != 0) {
        // Only allocated when there are columns, which avoids malloc(0). With no columns, colIds
        // stays null and the loop below never runs.
        colIds = static_cast<uint32_t*>(malloc(ncols * sizeof(uint32_t)));
        if (colIds == nullptr) {
            goto fail;
        }
    }
    for (uint32_t i = 0; i < ncols; ++i) {
        __VELKCOL const& c = t->col[i];
        // Hidden columns get no ".column" row and are never counted in colTaken.
        if (c.type == VELK_TYPE_HIDDEN) {
            continue;
        }
        uint32_t id;
        if (velk_row_alloc(h, columns, &id, &row) != 0) {
            goto fail;
        }
        memset(row, 0, VELK_CD_SIZE);
        velk_put_text(row + VELK_CD_NAME, VELK_NAME_FIELD, c.name);
        velk_put16(row + VELK_CD_TABLEID, t->tableid);
        velk_put16(row + VELK_CD_OFFSET, static_cast<uint16_t>(c.offset));
        velk_put16(row + VELK_CD_WIDTH, static_cast<uint16_t>(c.size));
        velk_put8(row + VELK_CD_TYPE, static_cast<uint8_t>(c.type));
        velk_put8(row + VELK_CD_RULE, static_cast<uint8_t>(c.rule));
        if (velk_row_insert(h, columns, id) != 0) {
            int e = errno;
            // This row is not yet in colIds, so it is released here. errno is kept across the
            // call.
            velk_row_free(h, columns, id);
            errno = e;
            goto fail;
        }
        colIds[colTaken++] = id;
        velk_table_count_rows(columns, 1);
        velk_table_set_sorted(columns, 0);
        // Only visible non-key columns set the roll-up flag. A table whose only non-key columns
        // are hidden does not get it.
        if (c.rule != VELK_RULE_KEY) {
            t->flags |= VELK_TABLE_ROLLUP;
        }
    }
    free(colIds);
    if (out != nullptr) {
        *out = t;
    }
    return 0;

fail : {
    // The row and index calls below may change errno, so the first error is kept to be returned.
    int e = errno;
    // The meta tables of a new segment are released with it as a whole.
    if (t->tableid != VELK_TID_TABLE) {
        // Each step is undone in the opposite order to how it was taken: column rows first, then
        // the description row (freed if taken, removed if counted), then the index slot, then the
        // table.
        for (uint32_t i = 0; i < colTaken; ++i) {
            velk_row_free(h, columns, colIds[i]);
            velk_row_remove(h, columns, colIds[i]);
        }
        if (tdTaken) {
            velk_row_free(h, meta, tdId);
        }
        if (tdCounted) {
            velk_row_remove(h, meta, tdId);
        }
        velkidx_remove(&h->tables, t->tableid);
        freeTable(t);
    }
    free(colIds);
    errno = e;
    return -1;
}
}

}  // extern "C"
