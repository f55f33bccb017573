// Queries: key comparison, the rows of a table whose columns equal given
// values (by bisection over the slabs of a sorted table), the roll-up of
// rows of equal key and the merge of one row into another by the columns'
// rules.
//
// Rows handed out are weak rows on the mapped files, which their writers
// may be changing while they are read, or pseudo rows a roll-up made in
// process memory, which stay as they were made.
#include <err.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <type_traits>
#include <vector>

#include "stats/velk_internal.h"

namespace {

// Counts the calls of velk_scan_slab across threads. velk_test_slabs_scanned reads the count and
// resets it, so a test can see how many slabs a query scanned, for example one for a bisection
// that lands inside a slab.
std::atomic<uint32_t> g_slabsScanned{0};

// Captures errno when made and puts it back when the scope ends, so the frees and drops done after
// a failure leave the caller the error that caused it.
struct SavedErrno {
    int e = errno;
    ~SavedErrno() { errno = e; }
};

int invalid() {
    errno = EINVAL;
    return -1;
}

// Reduces a field difference to -1, 0 or 1 for velk_compare_data.
int sign(int64_t d) {
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

template <class T>
int order(T a, T b) {
    // Decides by relation rather than subtraction; compareField uses this for 8-byte values, whose
    // difference could overflow int64_t.
    return a < b ? -1 : a > b ? 1 : 0;
}

// One key column of two rows; the sign is what counts.
int64_t compareField(__VELKCOL const& c, unsigned char const* a, unsigned char const* b) {
    // Differences of fields up to 4 bytes wide fit in int64_t without overflow: for uint32 values
    // 0 and 4294967295 the result is -4294967295, which is negative as the order requires. Fields
    // of 8 bytes go through order() instead.
    a += c.offset;
    b += c.offset;
    // An integer column of any size but 1, 2, 4 or 8 compares equal. Text compares at most size-1
    // bytes and stops at a NUL; any other type compares its raw bytes.
    switch (c.type) {
    case VELK_TYPE_UINT:
        switch (c.size) {
        case 1:
            return int64_t(velk_get8(a)) - velk_get8(b);
        case 2:
            return int64_t(velk_get16(a)) - velk_get16(b);
        case 4:
            return int64_t(velk_get32(a)) - velk_get32(b);
        case 8:
            return order(velk_get64(a), velk_get64(b));
        default:
            return 0;
        }
    case VELK_TYPE_INT:
        switch (c.size) {
        case 1:
            // The bytes are reinterpreted as signed before subtracting, so 0xFF reads as -1 and
            // sorts below 0x01.
            return int64_t(int8_t(velk_get8(a))) - int8_t(velk_get8(b));
        case 2:
            return int64_t(int16_t(velk_get16(a))) - int16_t(velk_get16(b));
        case 4:
            return int64_t(int32_t(velk_get32(a))) - int32_t(velk_get32(b));
        case 8:
            return order(int64_t(velk_get64(a)), int64_t(velk_get64(b)));
        default:
            return 0;
        }
    case VELK_TYPE_TEXT:
        return strncmp(reinterpret_cast<char const*>(a), reinterpret_cast<char const*>(b), c.size - 1);
    default:
        return memcmp(a, b, c.size);
    }
}

// For text, the caller's string and the field are compared over at most size-1 bytes, so a longer
// value matches on that prefix alone. Other types compare c.size raw bytes, so `value` must point
// to at least that many.
bool matches(__VELKCOL const& c, unsigned char const* row, void const* value) {
    if (c.type == VELK_TYPE_TEXT) {
        return strncmp(static_cast<char const*>(value), reinterpret_cast<char const*>(row + c.offset),
                       c.size - 1) == 0;
    }
    return memcmp(row + c.offset, value, c.size) == 0;
}

// Exact-name linear search: the first column with the name wins, and nullptr means no column has
// it.
__VELKCOL const* columnNamed(__VELKTABLE const* t, char const* name) {
    for (uint32_t i = 0; i < t->col_count; ++i) {
        if (strcmp(t->col[i].name, name) == 0) {
            return &t->col[i];
        }
    }
    return nullptr;
}

// The bytes of `src` that `dst`'s row can take, the rest of `dst` zero:
// rows of one table name may come from files of different row sizes.
void copyRow(__VELKROW* dst, __VELKROW const* src) {
    // `have` is the smaller of the two row sizes. A 48-byte source into a 64-byte row copies 48
    // bytes and zeroes 16; a 64-byte source into a 48-byte row copies 48 and zeroes none.
    uint32_t want = dst->table->rowsize;
    uint32_t have = src->table->rowsize < want ? src->table->rowsize : want;
    memcpy(dst->data, src->data, have);
    memset(dst->data + have, 0, want - have);
}

// The warning names velk_merge_row and the rule. The -1 becomes velk_merge_row's rc, and the merge
// still goes on with the remaining columns.
int unsupported(__VELKCOL const& c, __VELKTABLE const* t, char const* rule) {
    warnx("%s(%d): unsupported size %d for column `%s' in table `%s' with %s rule", "velk_merge_row",
          __LINE__, static_cast<int>(c.size), c.name, velk_table_name(t), rule);
    return -1;
}

template <class T>
T load(unsigned char const* p) {
    // Row fields may sit at any offset; memcpy reads and writes them without needing alignment.
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void store(unsigned char* p, T v) {
    memcpy(p, &v, sizeof v);
}

// Sum (wrapping), min or max of integers of one width.
template <class T>
void mergeInt(unsigned char* d, unsigned char const* s, int rule) {
    T a = load<T>(d), b = load<T>(s);
    if (rule == VELK_RULE_SUM) {
        using U = typename std::make_unsigned<T>::type;
        // Adding in the unsigned type of the same width makes overflow wrap: int8_t 100 + 100
        // stores -56.
        store<T>(d, static_cast<T>(static_cast<U>(a) + static_cast<U>(b)));
    } else if (rule == VELK_RULE_MIN ? b < a : b > a) {
        store<T>(d, b);
    }
}

// An integer column of 1, 2, 4 or 8 bytes merged by `rule`; false for any
// other size.
bool mergeSized(unsigned char* d, unsigned char const* s, uint32_t size, int rule, bool isSigned) {
    switch (size) {
    case 1:
        isSigned ? mergeInt<int8_t>(d, s, rule) : mergeInt<uint8_t>(d, s, rule);
        return true;
    case 2:
        isSigned ? mergeInt<int16_t>(d, s, rule) : mergeInt<uint16_t>(d, s, rule);
        return true;
    case 4:
        isSigned ? mergeInt<int32_t>(d, s, rule) : mergeInt<uint32_t>(d, s, rule);
        return true;
    case 8:
        isSigned ? mergeInt<int64_t>(d, s, rule) : mergeInt<uint64_t>(d, s, rule);
        return true;
    default:
        return false;
    }
}

int scanAll(__VELKTABLE* t, velkidx* result, velkidx const& slabs, int n, __VELKCOL const* const* match,
            void const* const* values) {
    // Slabs are scanned in list order. The first failure returns -1 and leaves the rows already
    // added in `result`.
    for (uint32_t s = 0; s < slabs.c; ++s) {
        if (velk_scan_slab(t, result, static_cast<unsigned char*>(slabs.p[s]), n, match, values) != 0) {
            return -1;
        }
    }
    return 0;
}

// The row of the probe's key in a table whose rows lie in key order along
// its slab list: the first and last row of a slab decide which way to go,
// and only the slab that must hold the key is scanned.
int bisect(__VELKTABLE* t, velkidx* result, velkidx const& slabs, __VELKROW const* probe, int n,
           __VELKCOL const* const* match, void const* const* values) {
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(slabs.c) - 1;
    while (lo <= hi) {
        // Written this way so lo + hi cannot overflow.
        int64_t mid = lo + (hi - lo) / 2;
        unsigned char* slab = static_cast<unsigned char*>(slabs.p[mid]);
        // Bit i of the in-use word is set when slot i holds a row.
        uint64_t inuse = velk_get64(slab + VELK_SH_INUSE);
        if (inuse == 0) {
            // A listed slab without rows says nothing about where the key
            // lies: every slab is looked at.
            return scanAll(t, result, slabs, n, match, values);
        }
        uint32_t units = velk_get16(slab + VELK_SH_UNITS);
        // ctz gives the lowest occupied slot and clz the highest: for an in-use word of 0b0110,
        // first is 1 and last is 2.
        uint32_t first = static_cast<uint32_t>(__builtin_ctzll(inuse));
        uint32_t last = 63 - static_cast<uint32_t>(__builtin_clzll(inuse));
        unsigned char* row = velk_slot_addr(slab, first, units);
        int d = velk_compare_data(t, probe->data, row);
        // A probe below the slab's first row lies in an earlier slab, so the search narrows to the
        // left half.
        if (d < 0) {
            hi = mid - 1;
            continue;
        }
        if (d == 0) {
            // A key equal to the first row's key returns that one row as a weak row, without
            // scanning the slab.
            return velk_alloc_weak_ref_row(t, result, row, slab, first);
        }
        row = velk_slot_addr(slab, last, units);
        d = velk_compare_data(t, probe->data, row);
        if (d > 0) {
            lo = mid + 1;
            continue;
        }
        if (d == 0) {
            return velk_alloc_weak_ref_row(t, result, row, slab, last);
        }
        // A probe between the slab's first and last keys can only be in this slab, so the slab is
        // scanned with the caller's match filters.
        return velk_scan_slab(t, result, slab, n, match, values);
    }
    // lo passing hi means no slab covers the key: no rows are added, and the call succeeds.
    return 0;
}

}  // namespace

extern "C" {

int velk_compare_data(const __VELKTABLE* t, const unsigned char* a, const unsigned char* b) {
    // Key columns are compared in key_col order, and the first unequal one decides. A table with
    // no key columns compares every pair of rows equal.
    for (uint32_t k = 0; k < t->key_col_count; ++k) {
        int64_t d = compareField(t->key_col[k], a, b);
        if (d != 0) {
            return sign(d);
        }
    }
    return 0;
}

int velk_row_compare(__VELKROW* a, __VELKROW* b) {
    return velk_compare_data(a->table, a->data, b->data);
}

int velk_scan_slab(__VELKTABLE* t, velkidx* result, unsigned char* slab, int n, const __VELKCOL* const* match,
                   const void* const* values) {
    // Relaxed order is enough because the counter orders nothing else.
    g_slabsScanned.fetch_add(1, std::memory_order_relaxed);
    uint32_t units = velk_get16(slab + VELK_SH_UNITS);
    // `inuse &= inuse - 1` clears the lowest set bit (0b1010 becomes 0b1000), so each occupied
    // slot is visited once, in slot order.
    for (uint64_t inuse = velk_get64(slab + VELK_SH_INUSE); inuse != 0; inuse &= inuse - 1) {
        uint32_t slot = static_cast<uint32_t>(__builtin_ctzll(inuse));
        unsigned char* row = velk_slot_addr(slab, slot, units);
        bool all = true;
        // With n of zero, every occupied row matches.
        for (int i = 0; i < n && all; ++i) {
            all = matches(*match[i], row, values[i]);
        }
        if (all && velk_alloc_weak_ref_row(t, result, row, slab, slot) != 0) {
            return -1;
        }
    }
    return 0;
}

int velk_query_table(__VELK* h, __VELKTABLE* t, velkidx* result, int n, const char* const* columns,
                     const void* const* values) {
    // At most one value per column is allowed. The arrays are required only when n is positive.
    if (n < 0 || static_cast<uint32_t>(n) > t->col_count ||
        (n > 0 && (columns == nullptr || values == nullptr))) {
        return invalid();
    }
    std::vector<__VELKCOL const*> match(static_cast<size_t>(n));
    std::vector<bool> keysNamed(t->key_col_count);
    bool sorted = velk_get8(t->td + VELK_TD_SORTED) != 0;
    // Bisection needs a sorted table and exactly as many values as key columns. The loop below
    // also clears byKey unless every one of them names a different key column.
    bool byKey = sorted && n > 0 && static_cast<uint32_t>(n) == t->key_col_count;
    for (int i = 0; i < n; ++i) {
        if (columns[i] == nullptr || values[i] == nullptr) {
            return invalid();
        }
        match[i] = columnNamed(t, columns[i]);
        if (match[i] == nullptr) {
            // A column name the table lacks matches no row: success, and `result` is untouched.
            return 0;
        }
        // Bisection wants every key column named once.
        uint32_t k = 0;
        // Key columns are found by offset, not by name.
        while (k < t->key_col_count && t->key_col[k].offset != match[i]->offset) {
            ++k;
        }
        if (k == t->key_col_count || keysNamed[k]) {
            byKey = false;
        } else {
            keysNamed[k] = true;
        }
    }

    __VELKROW* probe = nullptr;
    if (byKey) {
        if (velk_pseudo_row_create(t, &probe) != 0) {
            return -1;
        }
        // The probe is zeroed so its non-key bytes are defined; only its key fields take the
        // caller's values, which velk_compare_data then compares against slab rows.
        memset(probe->data, 0, t->rowsize);
        for (int i = 0; i < n; ++i) {
            __VELKCOL const& c = *match[i];
            if (c.type == VELK_TYPE_TEXT) {
                // strncpy pads the field with zeros. A value of size bytes or more fills the field
                // without a terminator, and compareField reads only its first size-1 bytes.
                strncpy(reinterpret_cast<char*>(probe->data + c.offset), static_cast<char const*>(values[i]),
                        c.size);
            } else {
                memcpy(probe->data + c.offset, values[i], c.size);
            }
        }
    }
    velkidx slabs = {0, 0, nullptr};
    // Only a negative return is failure; a positive count of damaged slabs left out still lets the
    // query run over the rest.
    int rc = velk_table_slabs(h, t->td, &slabs) < 0 ? -1 : 0;
    if (rc == 0) {
        rc = byKey ? bisect(t, result, slabs, probe, n, match.data(), values)
                   : scanAll(t, result, slabs, n, match.data(), values);
    }
    // Declared after the query, so the cleanup below keeps the errno the query set.
    SavedErrno keep;
    velkidx_free(&slabs);
    if (probe != nullptr) {
        velk_row_drop(probe);
    }
    return rc;
}

int velk_collect_rows(__VELK* h, const char* name, int n, const char* const* columns,
                      const void* const* values, velkidx* result) {
    // Files and a writer's own segment hold rows; unions hold handles, also
    // unions of their own (a core dump among the files of a directory).
    if (h->kind == VELK_KIND_CREATED || h->kind == VELK_KIND_FILE) {
        // A table missing from a file or created handle adds no rows and is not an error. Unions
        // recurse into their children, appending to `result` in child order.
        __VELKTABLE* t = velk_table(h, name);
        return t != nullptr ? velk_query_table(h, t, result, n, columns, values) : 0;
    }
    for (uint32_t i = 0; i < h->children.c; ++i) {
        if (velk_collect_rows(static_cast<__VELK*>(h->children.p[i]), name, n, columns, values, result) !=
            0) {
            // The first child failure stops the walk; rows already appended stay for the caller to
            // drop.
            return -1;
        }
    }
    return 0;
}

void velk_drop_rows(velkidx* rows) {
    SavedErrno keep;
    for (uint32_t i = 0; i < rows->c; ++i) {
        // Null entries are skipped, so a partly consumed index such as the roll-up's input can be
        // dropped.
        if (rows->p[i] != nullptr) {
            velk_row_drop(static_cast<__VELKROW*>(rows->p[i]));
        }
    }
    velkidx_free(rows);
}

int velk_rollup_rows(__VELKTABLE* t, velkidx* result, struct velk_tree** treeOut) {
    // The caller's rows move into `in`. `result` is refilled with one pseudo row per distinct key,
    // each holding the merge of all rows with that key.
    velkidx in = *result;
    *result = velkidx{0, 0, nullptr};
    if (treeOut != nullptr) {
        *treeOut = nullptr;
    }
    struct velk_tree* tree = velk_tree_new(t);
    __VELKROW* next = nullptr;
    uint32_t i = 0;
    // Reserved for the case where every row has its own key.
    if (tree == nullptr || (in.c != 0 && velkidx_resize(result, in.c) != 0)) {
        goto fail;
    }
    // Each row is looked up through a copy in a row of `t`: the tree then
    // compares rows of one layout, and a new key keeps the copy.
    for (; i < in.c; ++i) {
        __VELKROW* row = static_cast<__VELKROW*>(in.p[i]);
        // `next` survives an iteration whose copy was merged, so at most one spare pseudo row
        // exists at a time.
        if (next == nullptr && velk_pseudo_row_create(t, &next) != 0) {
            goto fail;
        }
        copyRow(next, row);
        int inserted = 0;
        __VELKROW* at = velk_tree_insert(tree, next, &inserted);
        if (at == nullptr) {
            goto fail;
        }
        // On a new key the tree keeps `next` as its node, so the tree and `result` share that row;
        // nulling `next` forces a fresh copy next time.
        if (inserted) {
            velkidx_add(result, next);
            next = nullptr;
        } else {
            velk_merge_row(at, next);
        }
        // Each input row is dropped as soon as it has been consumed, and nulled so the failure
        // path does not drop it again.
        velk_row_drop(row);
        in.p[i] = nullptr;
    }
    if (next != nullptr) {
        velk_row_drop(next);
    }
    velkidx_free(&in);
    // When `treeOut` is given, the returned tree refers to the same rows as `result`.
    if (treeOut != nullptr) {
        *treeOut = tree;
    } else {
        velk_tree_free(tree);
    }
    return 0;

fail : {
    SavedErrno keep;
    // On failure, the rows not yet consumed, the rows built so far, the spare copy and the tree
    // are all released.
    velk_drop_rows(&in);
    velk_drop_rows(result);
    if (next != nullptr) {
        velk_row_drop(next);
    }
    velk_tree_free(tree);
    return -1;
}
}

int velk_merge_row(__VELKROW* dst, __VELKROW* src) {
    if (dst == nullptr || src == nullptr || dst->data == nullptr || src->data == nullptr ||
        dst->table == nullptr || src->table == nullptr) {
        return invalid();
    }
    __VELKTABLE const* t = dst->table;
    // Rows of a mapped file are read-only.
    if (dst->rowid != VELK_PSEUDO_ROWID && t->stat != nullptr && t->stat->kind == VELK_KIND_FILE) {
        return invalid();
    }
    uint32_t have = src->table->rowsize;
    int rc = 0;
    for (uint32_t i = 0; i < t->col_count; ++i) {
        __VELKCOL const& c = t->col[i];
        // A source from a file of a smaller row lacks the column.
        if (c.offset + static_cast<uint64_t>(c.size) > have) {
            continue;
        }
        unsigned char* d = dst->data + c.offset;
        unsigned char const* s = src->data + c.offset;
        bool integer = c.type == VELK_TYPE_INT || c.type == VELK_TYPE_UINT;
        switch (c.rule) {
        case VELK_RULE_OR:
            // OR combines the two fields byte by byte, whatever their type.
            for (uint32_t b = 0; b < c.size; ++b) {
                d[b] |= s[b];
            }
            break;
        case VELK_RULE_SUM:
            // Sum always uses the unsigned types: wrapping addition gives the same bits for signed
            // columns.
            if (!mergeSized(d, s, c.size, VELK_RULE_SUM, false)) {
                rc = unsupported(c, t, "sum");
            }
            break;
        case VELK_RULE_MIN:
        case VELK_RULE_MAX:
            // Integers compare by numeric value, with sign for INT. Other types compare bytes with
            // memcmp, so the text "b" counts as greater than "a".
            if (integer) {
                if (!mergeSized(d, s, c.size, static_cast<int>(c.rule), c.type == VELK_TYPE_INT)) {
                    rc = unsupported(c, t, c.rule == VELK_RULE_MIN ? "min" : "max");
                }
            } else {
                int d2 = memcmp(s, d, c.size);
                if (c.rule == VELK_RULE_MIN ? d2 < 0 : d2 > 0) {
                    memcpy(d, s, c.size);
                }
            }
            break;
        // Key columns and any other rule leave dst unchanged.
        default:
            break;
        }
    }
    // One unsupported column does not stop the rest; the -1 comes back after every column is
    // merged.
    if (rc != 0) {
        errno = EINVAL;
    }
    return rc;
}

int velk_query(__VELK* h, const char* table, int n, const char* const* columns, const void* const* values,
               __VELKROW*** rows, int* count) {
    // The outputs are cleared first, so every return leaves them defined.
    if (count != nullptr) {
        *count = 0;
    }
    if (rows != nullptr) {
        *rows = nullptr;
    }
    if (h == nullptr || table == nullptr) {
        return invalid();
    }
    // The refresh comes before collecting, so a subscription can pick up segments that appeared
    // since its last scan.
    velk_refresh(h, 0);
    velkidx result = {0, 0, nullptr};
    if (velk_collect_rows(h, table, n, columns, values, &result) != 0) {
        velk_drop_rows(&result);
        return -1;
    }
    // Roll-up follows the handle's own table of that name; when the handle has none, the rows are
    // dropped and the count stays 0.
    __VELKTABLE* own = velk_table(h, table);
    if (own == nullptr) {
        velk_drop_rows(&result);
        return 0;
    }
    // A failed roll-up has already dropped the rows itself.
    if ((own->flags & VELK_TABLE_ROLLUP) != 0 && velk_rollup_rows(own, &result, nullptr) != 0) {
        return -1;
    }
    if (count != nullptr) {
        *count = static_cast<int>(result.c);
    }
    // The count is set even when the rows are not wanted; without `rows`, or with no match, the
    // rows are dropped.
    if (rows == nullptr || result.c == 0) {
        velk_drop_rows(&result);
        return 0;
    }
    // The index's array is the caller's from here.
    *rows = reinterpret_cast<__VELKROW**>(result.p);
    return 0;
}

int velk_query_rollup(__VELK* h, const char* table, int n, const char* const* columns,
                      const void* const* values, __VELKROW** row) {
    if (row != nullptr) {
        *row = nullptr;
    }
    // The arguments are checked after `*row` is cleared, so a non-null `row` is always left
    // defined.
    if (h == nullptr || table == nullptr || row == nullptr) {
        return invalid();
    }
    velk_refresh(h, 0);
    velkidx found = {0, 0, nullptr};
    if (velk_collect_rows(h, table, n, columns, values, &found) != 0) {
        velk_drop_rows(&found);
        return -1;
    }
    if (found.c == 0) {
        velkidx_free(&found);
        // An empty result gives success with a null row only for a created handle that lacks the
        // table; every other empty result fails with ENOENT.
        if (h->kind == VELK_KIND_CREATED && velk_table(h, table) == nullptr) {
            return 0;
        }
        errno = ENOENT;
        return -1;
    }
    if (found.c == 1) {
        *row = static_cast<__VELKROW*>(found.p[0]);
        velkidx_free(&found);
        return 0;
    }
    __VELKTABLE* t = velk_table(h, table);
    __VELKROW* merged = nullptr;
    if (t == nullptr) {
        velk_drop_rows(&found);
        return invalid();
    }
    // The merge target is a new row of the handle's own table. The first match is copied in and
    // the rest are merged into it in collection order, whatever their keys.
    if (velk_row_create(h, t, &merged) != 0) {
        velk_drop_rows(&found);
        return -1;
    }
    copyRow(merged, static_cast<__VELKROW*>(found.p[0]));
    int rc = 0;
    for (uint32_t i = 1; i < found.c && rc == 0; ++i) {
        rc = velk_merge_row(merged, static_cast<__VELKROW*>(found.p[i]));
    }
    velk_drop_rows(&found);
    *row = merged;
    // After a merge failure the merged row is still handed back, with -1 and EINVAL; the caller
    // holds it.
    if (rc != 0) {
        errno = EINVAL;
    }
    return rc;
}

uint32_t velk_test_slabs_scanned(void) {
    // Returns the count since the last call and resets it to zero.
    return g_slabsScanned.exchange(0);
}

}  // extern "C"
