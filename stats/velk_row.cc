// Rows: slots in their table's slabs, the slab list every table keeps in the
// file for its readers, row handles and access to a row's columns.
//
// Readers share the pages without a lock, so the order of the stores is
// what they see: a slot's occupancy bit is set and its slab listed before
// the caller writes the row; on removal the slot is cleared and zeroed
// before its slab is unlisted; an ".inode" row is filled before the word
// that links it.
#include <err.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "stats/velk_internal.h"

namespace {

// Captures errno when constructed and puts it back when the scope ends, so clean-up calls made
// after a failure leave the caller the error that caused it.
struct SavedErrno {
    int e = errno;
    ~SavedErrno() { errno = e; }
};

// The ".inode" table, or nullptr while the segment holds too few tables to have it; newInode turns
// that nullptr into EINVAL.
__VELKTABLE* inodeTable(__VELK* h) {
    return h->tables.c > VELK_TID_INODE ? static_cast<__VELKTABLE*>(h->tables.p[VELK_TID_INODE]) : nullptr;
}

// The id of the ".inode" row that lists this slab, 0 while no row lists it; a slab that alone
// makes up the list also has 0.
uint32_t parentOf(unsigned char const* slab) {
    return velk_get32(slab + VELK_SH_PARENT);
}
void setParent(unsigned char* slab, uint32_t id) {
    velk_put32(slab + VELK_SH_PARENT, id);
}
uint32_t slabIdOf(unsigned char const* slab) {
    return velk_get32(slab + VELK_SH_ID);
}
// Entries are 4-byte slab ids packed from the row's start, so entry 2 is bytes 8 to 11.
unsigned char* entry(unsigned char* inode, uint32_t e) {
    return inode + 4 * e;
}

// A new ".inode" row listing `first` (a slab id, with its slab), counted in
// ".inode"'s rows; not yet linked anywhere.
int newInode(__VELK* h, uint32_t* id, unsigned char** row) {
    __VELKTABLE* inodes = inodeTable(h);
    if (inodes == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (velk_row_alloc(h, inodes, id, row) != 0) {
        return -1;
    }
    // All entries and the next word start at 0, which the walks read as free entries and as the
    // end of the chain.
    memset(*row, 0, VELK_IN_SIZE);
    // Only a slot is taken here, with velk_row_alloc rather than velk_row_take, so the row is
    // added to ".inode"'s count here.
    velk_table_count_rows(inodes, 1);
    return 0;
}

// Lists one slab (by its id) in `t`'s slab list; `op` names the caller in
// damage reports.
int insertSlab(__VELK* h, __VELKTABLE* t, uint32_t slabId, char const* op) {
    // The root word holds 0 for an empty list, a slab id while one slab makes up the list, or else
    // the id of the first ".inode" row of a chain.
    uint32_t r = velk_table_root(t);
    if (r == 0) {
        velk_put32(t->root, slabId);
        return 0;
    }
    // Root and slab share a slab number, as when the slab already is the whole list: nothing
    // changes.
    if (velk_slab_number(r) == velk_slab_number(slabId)) {
        return 0;
    }
    unsigned char* slab = velk_slab(h, slabId);
    if (slab == nullptr) {
        return velk_damage(h, op, __LINE__);
    }
    // A nonzero parent means some ".inode" row already lists the slab.
    if (parentOf(slab) != 0) {
        return 0;
    }
    uint32_t id;
    unsigned char* row;
    // Going from one slab to two: a new row lists the old root in entry 0 and this slab in entry
    // 1, both slabs point back at it, and only then does the root word switch to the row.
    if (velk_is_slab_id(r)) {
        unsigned char* rootSlab = velk_slab(h, r);
        if (rootSlab == nullptr) {
            return velk_damage(h, op, __LINE__);
        }
        if (newInode(h, &id, &row) != 0) {
            return -1;
        }
        velk_put32(entry(row, 0), r);
        velk_put32(entry(row, 1), slabId);
        setParent(rootSlab, id);
        setParent(slab, id);
        velk_put32(t->root, id);
        return 0;
    }
    // `word` is always the link that reached the current row, the root first and then the previous
    // row's next field, so when the walk ends it is the zero next word of the last row, where a
    // new row gets linked.
    unsigned char* word = t->root;
    uint32_t steps = 0;
    for (id = r; id != 0; id = velk_get32(word)) {
        row = velk_inode_row(h, id);
        // The step bound stops a walk through a chain that loops back on itself; a longer walk is
        // reported as damage.
        if (row == nullptr || ++steps > velk_inode_walk_limit(h)) {
            return velk_damage(h, op, __LINE__);
        }
        for (uint32_t e = 0; e < VELK_IN_ENTRIES; ++e) {
            if (velk_get32(entry(row, e)) == 0) {
                velk_put32(entry(row, e), slabId);
                setParent(slab, id);
                return 0;
            }
        }
        word = row + VELK_IN_NEXT;
    }
    // Every row is full: the slab goes into entry 0 of a new row appended at the chain's end.
    if (newInode(h, &id, &row) != 0) {
        return -1;
    }
    velk_put32(entry(row, 0), slabId);
    setParent(slab, id);
    velk_put32(word, id);
    return 0;
}

// Lists the slabs a bulk creation took, in order: one at a time while the
// list is a single slab, then into the free entries of the ".inode" rows and
// new rows of 15 entries each. A slab noted while it was the list's only
// slab is listed by then (the list's first ".inode" row took it): it is not
// listed twice.
int insertSlabs(__VELK* h, __VELKTABLE* t, velkidx const* noted) {
    char const* op = "velk_slab_insert_n";
    uint32_t next = 0;
    // Each insertSlab here either sets an empty root or, on the second distinct slab, turns the
    // root into a row id, which ends the loop. With an empty list and noted slabs A, B, C: A
    // becomes the root, B makes the first row holding A and B, and C is left for the steps below.
    while (next < noted->c && (velk_table_root(t) == 0 || velk_is_slab_id(velk_table_root(t)))) {
        unsigned char* slab = static_cast<unsigned char*>(noted->p[next++]);
        if (insertSlab(h, t, slabIdOf(slab), op) != 0) {
            return -1;
        }
    }
    // Skips noted slabs that already have a parent and tells whether any slab is still to be
    // listed.
    auto pending = [&]() {
        while (next < noted->c && parentOf(static_cast<unsigned char*>(noted->p[next])) != 0) {
            ++next;
        }
        return next < noted->c;
    };
    if (!pending()) {
        return 0;
    }
    unsigned char* word = t->root;
    uint32_t steps = 0;
    unsigned char* row;
    // Free entries in existing rows are used first, under the same step bound as insertSlab; if
    // slabs remain after the walk, `word` is the last row's next word.
    for (uint32_t id = velk_table_root(t); id != 0 && pending(); id = velk_get32(word)) {
        row = velk_inode_row(h, id);
        if (row == nullptr || ++steps > velk_inode_walk_limit(h)) {
            return velk_damage(h, op, __LINE__);
        }
        for (uint32_t e = 0; e < VELK_IN_ENTRIES && pending(); ++e) {
            if (velk_get32(entry(row, e)) == 0) {
                unsigned char* slab = static_cast<unsigned char*>(noted->p[next++]);
                velk_put32(entry(row, e), slabIdOf(slab));
                setParent(slab, id);
            }
        }
        word = row + VELK_IN_NEXT;
    }
    // Each row made here is filled, up to VELK_IN_ENTRIES slabs, before the word that links it is
    // stored. With 15 entries a row and no free entries, 20 slabs left make two rows of 15 and 5.
    while (pending()) {
        uint32_t id;
        if (newInode(h, &id, &row) != 0) {
            return -1;
        }
        for (uint32_t e = 0; e < VELK_IN_ENTRIES && pending(); ++e) {
            unsigned char* slab = static_cast<unsigned char*>(noted->p[next++]);
            velk_put32(entry(row, e), slabIdOf(slab));
            setParent(slab, id);
        }
        velk_put32(word, id);
        word = row + VELK_IN_NEXT;
    }
    return 0;
}

// Takes the lowest free slot of the table's first slab with room, a new
// slab when none has; `op` names the caller in damage reports.
int takeSlot(__VELK* h, __VELKTABLE* t, char const* op, uint32_t* rowid, unsigned char** addr,
             unsigned char** slabOut) {
    // Rows are sized in units; `slots` is how many rows of that size one slab of h->slabsz bytes
    // holds.
    uint32_t units = velk_units(t->rowsize);
    uint32_t slots = velk_slots(h->slabsz, units);
    if (slots == 0) {
        // Rows wider than a slab: no slab is taken for a slot that cannot be.
        return velk_damage(h, op, __LINE__);
    }
    if (velk_test_alloc_fails()) {
        return -1;
    }
    // t->free holds the slabs that still have an open slot; with none, a new slab is taken.
    bool fresh = t->free.c == 0;
    unsigned char* slab;
    if (fresh) {
        slab = velk_slab_alloc(h, t->tableid, t->rowsize);
        if (slab == nullptr) {
            return -1;
        }
    } else {
        slab = static_cast<unsigned char*>(t->free.p[0]);
    }
    // `full` has one bit per slot, and the lowest set bit of `open` is the lowest free slot. With
    // 8 slots and inuse 0b00000111, open is 0b11111000 and i is 3.
    uint64_t full = velk_full_map(slots);
    uint64_t inuse = velk_get64(slab + VELK_SH_INUSE);
    uint64_t open = ~inuse & full;
    // A slab in the free list whose map shows no open slot means the list and the map disagree.
    if (open == 0) {
        return velk_damage(h, op, __LINE__);
    }
    uint32_t i = static_cast<uint32_t>(__builtin_ctzll(open));
    inuse |= uint64_t(1) << i;
    velk_put64(slab + VELK_SH_INUSE, inuse);
    // A listed slab that just filled leaves the free list, and velkidx_remove moves the list's
    // last slab to position 0. A new slab that still has room joins the list; a one-slot slab is
    // full at once and never does. If joining fails, the slot bit is undone before returning.
    if (!fresh && inuse == full) {
        velkidx_remove(&t->free, 0);
    } else if (fresh && inuse != full && velkidx_add(&t->free, slab) < 0) {
        SavedErrno keep;
        velk_put64(slab + VELK_SH_INUSE, inuse & ~(uint64_t(1) << i));
        return -1;
    }
    *rowid = (slabIdOf(slab) & ~0xFFu) | i;
    *addr = velk_slot_addr(slab, i, units);
    if (slabOut != nullptr) {
        *slabOut = slab;
    }
    return 0;
}

__VELKROW* newHandle(__VELKTABLE* t, size_t extra) {
    // calloc leaves every field zero; `extra` bytes after the handle hold a pseudo row's data. The
    // handle starts with one reference.
    __VELKROW* row = static_cast<__VELKROW*>(calloc(1, sizeof(__VELKROW) + extra));
    if (row != nullptr) {
        row->refcnt = 1;
        row->table = t;
    }
    return row;
}

// Exact-name linear search over the table's columns; nullptr for a handle whose table pointer was
// cleared.
__VELKCOL const* findColumn(__VELKROW const* row, char const* column) {
    __VELKTABLE const* t = row->table;
    if (t == nullptr || column == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < t->col_count; ++i) {
        if (strcmp(t->col[i].name, column) == 0) {
            return &t->col[i];
        }
    }
    return nullptr;
}

// An integer column's value, sign- or zero-extended by its type; 0 for
// anything else.
uint64_t integerField(__VELKROW* row, char const* column) {
    __VELKCOL const* c = row != nullptr && row->data != nullptr ? findColumn(row, column) : nullptr;
    if (c == nullptr || (c->type != VELK_TYPE_INT && c->type != VELK_TYPE_UINT)) {
        return 0;
    }
    unsigned char const* p = row->data + c->offset;
    // A one-byte INT column holding 0xFF gives 0xFFFFFFFFFFFFFFFF (-1 when read as signed); the
    // same byte in a UINT column gives 255. Eight-byte values come back as stored for both types.
    bool sign = c->type == VELK_TYPE_INT;
    switch (c->size) {
    case 1:
        return sign ? uint64_t(int64_t(int8_t(velk_get8(p)))) : velk_get8(p);
    case 2:
        return sign ? uint64_t(int64_t(int16_t(velk_get16(p)))) : velk_get16(p);
    case 4:
        return sign ? uint64_t(int64_t(int32_t(velk_get32(p)))) : velk_get32(p);
    case 8:
        return velk_get64(p);
    default:
        return 0;
    }
}

}  // namespace

extern "C" {

// Handles form an intrusive list headed at t->handles; pprev points at the pointer that points at
// this handle, so detaching needs neither the table nor a walk.
void velk_row_attach(__VELKTABLE* t, __VELKROW* row) {
    row->next = t->handles;
    if (row->next != nullptr) {
        row->next->pprev = &row->next;
    }
    t->handles = row;
    row->pprev = &t->handles;
}

// A null pprev marks a handle that is not attached; both links are cleared, so a second detach
// changes nothing.
void velk_row_detach(__VELKROW* row) {
    if (row->pprev != nullptr) {
        *row->pprev = row->next;
        if (row->next != nullptr) {
            row->next->pprev = row->pprev;
        }
    }
    row->next = nullptr;
    row->pprev = nullptr;
}

// Only takes the slot: the slab is not listed and the table's row count is left to the caller.
int velk_row_alloc(__VELK* h, __VELKTABLE* t, uint32_t* rowid, unsigned char** addr) {
    return takeSlot(h, t, "velk_row_alloc", rowid, addr, nullptr);
}

int velk_row_insert(__VELK* h, __VELKTABLE* t, uint32_t rowid) {
    return insertSlab(h, t, velk_slab_id_of(rowid), "velk_row_insert");
}

// The slab must carry the magic and this table's id, and the slot is checked against the slot
// count worked out from the slab's own units.
int velk_row_free(__VELK* h, __VELKTABLE* t, uint32_t rowid) {
    unsigned char* slab = velk_slab(h, rowid);
    if (slab == nullptr || memcmp(slab + VELK_SH_MAGIC, VELK_MAGIC, 4) != 0 ||
        velk_get16(slab + VELK_SH_TABLEID) != t->tableid) {
        return velk_damage(h, "velk_row_free", __LINE__);
    }
    uint32_t units = velk_get16(slab + VELK_SH_UNITS);
    uint32_t slots = velk_slots(h->slabsz, units);
    uint32_t slot = rowid & 0xFF;
    if (slot >= slots) {
        return velk_damage(h, "velk_row_free", __LINE__);
    }
    int rc = 0;
    uint64_t inuse = velk_get64(slab + VELK_SH_INUSE);
    // A slab that was full regains room, so it rejoins the free list; if that fails the slot is
    // still cleared, and -1 tells the caller the slab is not offered for new rows.
    if (inuse == velk_full_map(slots) && velkidx_add(&t->free, slab) < 0) {
        rc = -1;
    }
    velk_put64(slab + VELK_SH_INUSE, inuse & ~(uint64_t(1) << slot));
    memset(velk_slot_addr(slab, slot, units), 0, static_cast<size_t>(units) * VELK_UNIT);
    return rc;
}

// velk_row_drop calls this after velk_row_free has cleared the slot. A slab stays listed while it
// holds any row, and a single-slab list stays as it is; in both cases only the count drops.
int velk_row_remove(__VELK* h, __VELKTABLE* t, uint32_t rowid) {
    uint32_t r = velk_table_root(t);
    if (velk_is_slab_id(r)) {
        velk_table_count_rows(t, -1);
        return 0;
    }
    unsigned char* slab = velk_slab(h, rowid);
    if (slab == nullptr) {
        return velk_damage(h, "velk_row_remove", __LINE__);
    }
    if (velk_get64(slab + VELK_SH_INUSE) != 0) {
        velk_table_count_rows(t, -1);
        return 0;
    }
    uint32_t slabId = velk_slab_id_of(rowid);
    unsigned char* word = t->root;
    uint32_t steps = 0;
    // An emptied slab is unlisted: its entry is zeroed and its parent reset to 0, so a later
    // velk_row_insert lists it again.
    for (uint32_t id = r; id != 0; id = velk_get32(word)) {
        unsigned char* row = velk_inode_row(h, id);
        if (row == nullptr || ++steps > velk_inode_walk_limit(h)) {
            return velk_damage(h, "velk_row_remove", __LINE__);
        }
        for (uint32_t e = 0; e < VELK_IN_ENTRIES; ++e) {
            if (velk_get32(entry(row, e)) != slabId) {
                continue;
            }
            velk_put32(entry(row, e), 0);
            setParent(slab, 0);
            int rc = 0;
            bool empty = true;
            for (uint32_t k = 0; k < VELK_IN_ENTRIES; ++k) {
                empty = empty && velk_get32(entry(row, k)) == 0;
            }
            // A row left with no entries is unlinked by pointing its incoming link at its next
            // row, and only then freed, so the chain never leads to a zeroed row.
            if (empty) {
                velk_put32(word, velk_get32(row + VELK_IN_NEXT));
                rc = velk_row_free(h, inodeTable(h), id);
            }
            velk_table_count_rows(t, -1);
            return rc;
        }
        word = row + VELK_IN_NEXT;
    }
    // No row lists the slab: ENOENT, which velk_row_drop treats as fatal.
    errno = ENOENT;
    return -1;
}

// Slot, then listing, then count; a failed listing gives the slot back, keeping the listing's
// errno.
int velk_row_take(__VELK* h, __VELKTABLE* t, uint32_t* rowid, unsigned char** addr) {
    if (velk_row_alloc(h, t, rowid, addr) != 0) {
        return -1;
    }
    if (velk_row_insert(h, t, *rowid) != 0) {
        SavedErrno keep;
        velk_row_free(h, t, *rowid);
        return -1;
    }
    velk_table_count_rows(t, 1);
    velk_table_set_sorted(t, 0);
    return 0;
}

int velk_row_create(__VELK* h, __VELKTABLE* t, __VELKROW** out) {
    // Cleared before any check, so a failed call leaves *out null.
    if (out != nullptr) {
        *out = nullptr;
    }
    // The table must belong to this segment handle.
    if (h == nullptr || t == nullptr || out == nullptr || t->stat != h) {
        errno = EINVAL;
        return -1;
    }
    if (velk_test_row_create_fails()) {
        return -1;
    }
    __VELKROW* row = newHandle(t, 0);
    if (row == nullptr) {
        return -1;
    }
    if (velk_row_take(h, t, &row->rowid, &row->data) != 0) {
        SavedErrno keep;
        free(row);
        return -1;
    }
    // Owned: the last velk_row_drop frees the slot and unlists its slab.
    row->flags = VELK_ROW_OWNED;
    velk_row_attach(t, row);
    *out = row;
    return 0;
}

// All or nothing: either all n handles get slots, or every handle made is detached and freed and
// its array entry set to null.
int velk_row_create_n(__VELK* h, __VELKTABLE* t, __VELKROW** rows, int n) {
    if (h == nullptr || t == nullptr || t->stat != h || n < 0 || (rows == nullptr && n != 0)) {
        errno = EINVAL;
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        rows[i] = newHandle(t, 0);
        if (rows[i] == nullptr) {
            SavedErrno keep;
            for (int k = 0; k < i; ++k) {
                velk_row_detach(rows[k]);
                free(rows[k]);
                rows[k] = nullptr;
            }
            return -1;
        }
        rows[i]->flags = VELK_ROW_OWNED;
        velk_row_attach(t, rows[i]);
    }
    if (n == 0) {
        return 0;
    }

    // `noted` collects, in order of first use, each slab slots are taken from that had no parent
    // at that moment, to be listed once all slots are taken.
    velkidx noted = {0, 0, nullptr};
    uint32_t units = velk_units(t->rowsize);
    uint32_t slots = velk_slots(h->slabsz, units);
    uint64_t full = velk_full_map(slots);
    // free.p[0] stays the same slab until it fills, so `visiting` makes each run of slots from one
    // slab note it at most once.
    unsigned char* visiting = nullptr;
    int k = 0;
    if (slots == 0) {
        VELK_DAMAGED(h, "velk_row_alloc_n");
        goto fail;
    }
    // Slots from the table's slabs with room first, then from new slabs,
    // each of which joins the slabs with room until it fills.
    while (k < n) {
        if (t->free.c == 0) {
            unsigned char* slab = velk_slab_alloc(h, t->tableid, t->rowsize);
            if (slab == nullptr || velkidx_add(&t->free, slab) < 0) {
                goto fail;
            }
        }
        unsigned char* slab = static_cast<unsigned char*>(t->free.p[0]);
        if (slab != visiting) {
            visiting = slab;
            if (parentOf(slab) == 0 && velkidx_add(&noted, slab) < 0) {
                goto fail;
            }
        }
        if (velk_test_alloc_fails()) {
            goto fail;
        }
        uint64_t inuse = velk_get64(slab + VELK_SH_INUSE);
        uint64_t open = ~inuse & full;
        if (open == 0) {
            VELK_DAMAGED(h, "velk_row_alloc_n");
            goto fail;
        }
        uint32_t i = static_cast<uint32_t>(__builtin_ctzll(open));
        inuse |= uint64_t(1) << i;
        velk_put64(slab + VELK_SH_INUSE, inuse);
        // The slab id's low byte is replaced by the slot: in the slab with id 0x3FF, slot 5 gets
        // row id 0x305.
        rows[k]->rowid = (slabIdOf(slab) & ~0xFFu) | i;
        rows[k]->data = velk_slot_addr(slab, i, units);
        ++k;
        // A full slab leaves the free list and the last slab moves to the front. With free = [A
        // with 2 open slots, B] and n = 3, two slots come from A, then B moves to p[0] and gives
        // the third.
        if (inuse == full) {
            velkidx_remove(&t->free, 0);
        }
    }
    if (insertSlabs(h, t, &noted) != 0) {
        goto fail;
    }
    velkidx_free(&noted);
    velk_table_count_rows(t, n);
    velk_table_set_sorted(t, 0);
    return 0;

fail : {
    // Slots already handed out go back: no handle would ever free them, and
    // readers would count them as rows.
    SavedErrno keep;
    velk_table_set_sorted(t, 0);
    // Handles that never got a slot still have data null from calloc and only need detaching and
    // freeing.
    for (int i = 0; i < n; ++i) {
        if (rows[i]->data != nullptr) {
            velk_row_free(h, t, rows[i]->rowid);
        }
        velk_row_detach(rows[i]);
        free(rows[i]);
        rows[i] = nullptr;
    }
    velkidx_free(&noted);
    return -1;
}
}

// The row's data lives in the extra bytes right after the handle, zeroed by calloc and outside any
// slab; the handle is not owned, so dropping it frees only the handle.
int velk_pseudo_row_create(__VELKTABLE* t, __VELKROW** out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (t == nullptr || out == nullptr) {
        errno = EINVAL;
        return -1;
    }
    __VELKROW* row = newHandle(t, t->rowsize);
    if (row == nullptr) {
        return -1;
    }
    row->data = reinterpret_cast<unsigned char*>(row + 1);
    row->rowid = VELK_PSEUDO_ROWID;
    velk_row_attach(t, row);
    *out = row;
    return 0;
}

// Wraps an existing slot without taking it: the handle is not owned, and its row id is the slab id
// with the low byte replaced by `slot` masked to 8 bits. The handle is attached only once it is in
// `result`, so a failure leaves it in neither.
int velk_alloc_weak_ref_row(__VELKTABLE* t, velkidx* result, unsigned char* data, unsigned char* slab,
                            uint32_t slot) {
    if (t == nullptr || result == nullptr || data == nullptr || slab == nullptr) {
        errno = EINVAL;
        return -1;
    }
    __VELKROW* row = newHandle(t, 0);
    if (row == nullptr) {
        return -1;
    }
    row->data = data;
    row->rowid = (slabIdOf(slab) & ~0xFFu) | (slot & 0xFF);
    if (velkidx_add(result, row) < 0) {
        SavedErrno keep;
        free(row);
        return -1;
    }
    velk_row_attach(t, row);
    return 0;
}

void velk_row_ref(__VELKROW* row) {
    ++row->refcnt;
}

// Without the owned flag, the last drop frees only the handle and the row stays in the segment.
void velk_row_preserve(__VELKROW* row) {
    row->flags &= static_cast<uint8_t>(~VELK_ROW_OWNED);
}

int velk_row_drop(__VELKROW* row) {
    // A count already at zero means the handle was dropped before; the process aborts.
    if (row->refcnt <= 0) {
        warnx("%s: use after free detected", "velk_row_drop");
        abort();
    }
    if (--row->refcnt > 0) {
        return 0;
    }
    __VELKTABLE* t = row->table;
    // Slot first, then the listing. A failed free only warns, while a failed removal aborts.
    // Handles velk_release cleared skip this and are just freed.
    if ((row->flags & VELK_ROW_OWNED) != 0 && t != nullptr && row->data != nullptr) {
        __VELK* h = t->stat;
        if (velk_row_free(h, t, row->rowid) != 0) {
            warn("%s: row leaked due to internal allocation failure", "velk_row_drop");
        }
        if (velk_row_remove(h, t, row->rowid) != 0) {
            warn("%s: attempt to remove invalid row", "velk_row_drop");
            abort();
        }
    }
    velk_row_detach(row);
    free(row);
    return 0;
}

// A null column asks for the start of the row; an unknown column, or a handle whose table was
// cleared, gives ENOENT.
int velk_row_field(__VELKROW* row, const char* column, void** addr) {
    if (row == nullptr || addr == nullptr || row->data == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (column == nullptr) {
        *addr = row->data;
        return 0;
    }
    __VELKCOL const* c = findColumn(row, column);
    if (c == nullptr) {
        errno = ENOENT;
        return -1;
    }
    *addr = row->data + c->offset;
    return 0;
}

// The same 64 bits as the unsigned form, read as signed; a missing or non-integer column yields 0,
// which looks the same as a stored zero.
int64_t velk_row_field_signed(__VELKROW* row, const char* column) {
    return static_cast<int64_t>(integerField(row, column));
}

uint64_t velk_row_field_unsigned(__VELKROW* row, const char* column) {
    return integerField(row, column);
}

// The outputs are written even on failure, as null and 0.
int velk_row_description(__VELKROW* row, __VELKCOL** cols, uint32_t* ncols) {
    __VELKTABLE* t = row != nullptr ? row->table : nullptr;
    if (cols != nullptr) {
        *cols = t != nullptr ? t->col : nullptr;
    }
    if (ncols != nullptr) {
        *ncols = t != nullptr ? t->col_count : 0;
    }
    if (t == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

// Gives the same results as velk_row_description.
int velk_row_info(__VELKROW* row, __VELKCOL** cols, uint32_t* ncols) {
    return velk_row_description(row, cols, ncols);
}

// Null for a null handle and for one whose table velk_release cleared.
__VELKTABLE* velk_row_table(__VELKROW* row) {
    return row != nullptr ? row->table : nullptr;
}

}  // extern "C"
