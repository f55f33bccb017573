// Reading a message: the reader names one item at a time inside the
// innermost open level. Frames are checked whole before they are read
// (bodyValid), and built messages are whole by construction, so the walk
// here trusts the lengths it meets. The first failure ends the message, so
// that no caller's loop over next_tag can go round for ever.
#include <cstdlib>
#include <cstring>

#include "dravn/dravn_internal.h"

using namespace Dravn;

namespace {

// One item as itemAt decodes it. at is the offset of its head and value the offset of its value.
// end is the offset just past the value, where the next member of the same level starts.
struct Item {
    uint32_t at;
    dravn_tag_t tag;
    uint32_t type;
    uint32_t length;
    uint32_t value;
    uint32_t end;
};

// The head holds the tag in four bytes, the type in one byte and the value length in four, all at
// offsets into body(m). Example: an item at 40 with length 4 has its value at 40 + DRAVN_ITEM_HEAD
// and ends four bytes after that.
Item itemAt(const dravnmsg_t* m, uint32_t at) {
    const unsigned char* p = body(m) + at;
    Item i;
    i.at = at;
    i.tag = get32(p);
    i.type = p[4];
    i.length = get32(p + 5);
    i.value = at + DRAVN_ITEM_HEAD;
    i.end = i.value + i.length;
    return i;
}

// Only structs and arrays hold members, so only they can be entered.
bool container(uint32_t type) {
    return type == DRAVN_TYPE_STRUCT || type == DRAVN_TYPE_ARRAY;
}

// Why the record cannot be read now: not a record, asleep, being built, or
// the failure that ended its message.
dravn_error_t readable(const dravnmsg_t* m) {
    if (m == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    if (!awake(m)) {
        return DRAVN_E_ASLEEP;
    }
    // A message still being built has no item to name.
    if (m->mode != kModeRead) {
        return DRAVN_E_NO_ITEM;
    }
    return m->status;
}

// Opens the container it as a new innermost level. An array's value begins with eight bytes of
// element tag and count, so its members start after them; a struct's members start at its value.
// The cursor goes to the first member, and no item is named.
void enter(dravnmsg_t* m, const Item& it) {
    dravnmsg_level_t& l = m->levels[++m->level];
    l.tag = it.tag;
    l.kind = it.type;
    if (it.type == DRAVN_TYPE_ARRAY) {
        l.elem_tag = get32(body(m) + it.value);
        l.count = get32(body(m) + it.value + 4);
        l.start = it.value + 8;
    } else {
        l.elem_tag = 0;
        l.count = 0;
        l.start = it.value;
    }
    l.end = it.end;
    m->cursor = l.start;
    m->current = 0;
    m->left_valid = 0;
}

// Leaves the innermost level, whatever of it was not read.
void leave(dravnmsg_t* m) {
    dravnmsg_level_t& l = m->levels[m->level];
    // Moving the cursor to the level end skips whatever was not read. left_tag records which level
    // was left, for readClose.
    m->cursor = l.end;
    m->left_tag = l.tag;
    std::memset(&l, 0, sizeof l);
    --m->level;
    m->current = 0;
    m->left_valid = 0;
}

// Takes the item named for a reader of `type`: passes it and gives where its
// value is.
dravn_error_t take(dravnmsg_t* m, const char* fn, uint32_t type, Item& it) {
    dravn_error_t st = readable(m);
    if (st != DRAVN_OK) {
        return st;
    }
    if (failHere(fn, st)) {
        return endRead(m, st);
    }
    // current holds the named item's offset plus one, so 0 means no item is named; an item at
    // offset 0 is named with current 1.
    if (m->current == 0) {
        return endRead(m, DRAVN_E_NO_ITEM);
    }
    it = itemAt(m, m->current - 1);
    if (it.type != type) {
        return endRead(m, DRAVN_E_TYPE);
    }
    // Moves past the item and names none, so the next next_tag moves on to the following member.
    m->cursor = it.end;
    m->current = 0;
    m->left_valid = 0;
    return DRAVN_OK;
}

// The first member with `tag` of the innermost open level, when it is of
// `type`.
bool find(dravnmsg_t* m, const char* fn, dravn_tag_t tag, uint32_t type, Item& out) {
    dravn_error_t st = readable(m);
    if (st != DRAVN_OK) {
        return false;
    }
    if (failHere(fn, st)) {
        endRead(m, st);
        return false;
    }
    const dravnmsg_level_t& l = m->levels[m->level];
    // Scans from the level start whatever the cursor is, and moves neither cursor nor current, so
    // finds can be mixed with a walk.
    for (uint32_t at = l.start; at < l.end;) {
        Item it = itemAt(m, at);
        if (it.tag == tag) {
            out = it;
            // Only the first member with the tag counts: if it has another type the answer is
            // false, and no later member is tried. A mismatch here does not end the message.
            return it.type == type;
        }
        at = it.end;
    }
    return false;
}

char* copyText(const unsigned char* p, uint32_t n) {
    // One byte more than the value, for the terminating NUL. The caller frees the copy with free;
    // null comes back when malloc fails.
    char* s = static_cast<char*>(std::malloc(static_cast<std::size_t>(n) + 1));
    if (s != nullptr) {
        std::memcpy(s, p, n);
        s[n] = '\0';
    }
    return s;
}

char* copyDefault(const char* dflt) {
    return dflt == nullptr ? nullptr : copyText(reinterpret_cast<const unsigned char*>(dflt), std::strlen(dflt));
}

dravn_ip_address_t ipAt(const unsigned char* v) {
    dravn_ip_address_t a;
    // The value is 20 bytes: 16 of address, a 16-bit route domain, then the prefix length and a
    // spare byte.
    std::memcpy(a.addr, v, 16);
    a.route_domain = get16(v + 16);
    a.prefix_len = v[18];
    a.spare = v[19];
    return a;
}

}  // namespace

namespace Dravn {

dravn_error_t endRead(dravnmsg_t* m, dravn_error_t st) {
    // Keeps the first failure: later ones leave status as it is, and the stored one is returned.
    // So a read ended by DRAVN_E_TYPE still reports DRAVN_E_TYPE when a later call fails with
    // DRAVN_E_NO_ITEM.
    if (m->status == DRAVN_OK) {
        m->status = st;
    }
    m->current = 0;
    m->left_valid = 0;
    return m->status;
}

// Closes the struct with tag by the first of three cases that applies: the level next_tag has just
// left, an open struct level, or the named struct item not yet entered. Arrays are never closed by
// tag here.
dravn_error_t readClose(dravnmsg_t* m, dravn_tag_t tag) {
    if (m->status != DRAVN_OK) {
        return m->status;
    }
    // next_tag already left this level on reaching its end, so closing it only clears that mark.
    if (m->left_valid != 0 && m->left_tag == tag) {
        m->left_valid = 0;
        return DRAVN_OK;
    }
    // Searches from the innermost level outward and stops above level 0, which is the whole
    // message. Every level inside the match is left along with it, and their unread rest is
    // skipped.
    for (uint32_t i = m->level; i > 0; --i) {
        if (m->levels[i].tag == tag && m->levels[i].kind == DRAVN_TYPE_STRUCT) {
            while (m->level >= i) {
                leave(m);
            }
            return DRAVN_OK;
        }
    }
    // A struct that is named but not entered is passed over whole.
    if (m->current != 0) {
        Item it = itemAt(m, m->current - 1);
        if (it.type == DRAVN_TYPE_STRUCT && it.tag == tag) {
            m->cursor = it.end;
            m->current = 0;
            return DRAVN_OK;
        }
    }
    return DRAVN_E_NOT_OPEN;
}

}  // namespace Dravn

extern "C" {

dravn_error_t dravnmsg_rewind(dravnmsg_t* msg) {
    if (msg == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    if (!awake(msg)) {
        return DRAVN_E_ASLEEP;
    }
    dravn_error_t st;
    if (failHere("dravnmsg_rewind", st)) {
        // Only a message in read mode has a status that a failure can end; in build mode the
        // failure is just returned.
        return msg->mode == kModeRead ? endRead(msg, st) : st;
    }
    // Building turns into reading only when no level is open; the status is reset so the read
    // starts clean.
    if (msg->mode == kModeBuild) {
        if (msg->level != 0) {
            return DRAVN_E_NOT_OPEN;
        }
        msg->mode = kModeRead;
        msg->status = DRAVN_OK;
    } else if (msg->status != DRAVN_OK) {
        return msg->status;
    }
    std::memset(msg->levels, 0, sizeof msg->levels);
    // Level 0 spans the whole body, starting at 0.
    msg->levels[0].end = msg->length;
    msg->level = 0;
    msg->cursor = 0;
    msg->current = 0;
    msg->left_valid = 0;
    return DRAVN_OK;
}

dravn_error_t dravnmsg_rewind_structure(dravnmsg_t* msg) {
    dravn_error_t st = readable(msg);
    if (st != DRAVN_OK) {
        return st;
    }
    if (failHere("dravnmsg_rewind_structure", st)) {
        return endRead(msg, st);
    }
    // Goes back to the first member of the innermost level, which stays open.
    msg->cursor = msg->levels[msg->level].start;
    msg->current = 0;
    msg->left_valid = 0;
    return DRAVN_OK;
}

dravn_tag_t dravnmsg_next_tag(dravnmsg_t* msg) {
    dravn_error_t st = readable(msg);
    if (st != DRAVN_OK) {
        return 0;
    }
    if (failHere("dravnmsg_next_tag", st)) {
        endRead(msg, st);
        return 0;
    }
    // Naming the next item moves past the one named last. A container not yet taken is entered, so
    // its first member comes next; any other item is skipped. Example: for a struct S holding a,
    // successive calls give S, then a, then 0 as S is left.
    if (msg->current != 0) {
        Item it = itemAt(msg, msg->current - 1);
        if (container(it.type)) {
            enter(msg, it);
        } else {
            msg->cursor = it.end;
            msg->current = 0;
        }
    }
    msg->left_valid = 0;
    const dravnmsg_level_t& l = msg->levels[msg->level];
    // At the end of a level 0 is returned. Below the top, the level is left and marked, so the
    // caller can close or skip it once; at level 0 the reader stays at the end.
    if (msg->cursor >= l.end) {
        if (msg->level > 0) {
            leave(msg);
            msg->left_valid = 1;
        }
        return 0;
    }
    // Names the item at the cursor without moving the cursor.
    msg->current = msg->cursor + 1;
    return itemAt(msg, msg->cursor).tag;
}

dravn_error_t dravnmsg_get_structure_data_item(dravnmsg_t* msg, dravn_tag_t tag) {
    dravn_error_t st = readable(msg);
    if (st != DRAVN_OK) {
        return st;
    }
    if (failHere("dravnmsg_get_structure_data_item", st)) {
        return endRead(msg, st);
    }
    if (msg->current == 0) {
        return endRead(msg, DRAVN_E_NO_ITEM);
    }
    Item it = itemAt(msg, msg->current - 1);
    // The named item must be a struct or array with this tag.
    if (!container(it.type) || it.tag != tag) {
        return endRead(msg, DRAVN_E_TYPE);
    }
    // Checked before enter, which raises the depth by one.
    if (msg->level >= DRAVN_MAX_DEPTH) {
        return endRead(msg, DRAVN_E_DEPTH);
    }
    enter(msg, it);
    return DRAVN_OK;
}

dravn_error_t dravnmsg_skip_data_item(dravnmsg_t* msg) {
    dravn_error_t st = readable(msg);
    if (st != DRAVN_OK) {
        return st;
    }
    if (failHere("dravnmsg_skip_data_item", st)) {
        return endRead(msg, st);
    }
    // Skips, in this order: the named item whole, the level next_tag has just left (by clearing
    // its mark), or the rest of the innermost level. At the top with none of these, the read ends.
    if (msg->current != 0) {
        msg->cursor = itemAt(msg, msg->current - 1).end;
        msg->current = 0;
        return DRAVN_OK;
    }
    if (msg->left_valid != 0) {
        msg->left_valid = 0;
        return DRAVN_OK;
    }
    if (msg->level > 0) {
        leave(msg);
        return DRAVN_OK;
    }
    return endRead(msg, DRAVN_E_NO_ITEM);
}

dravn_error_t dravnmsg_item_info(const dravnmsg_t* msg, dravn_item_info_t* info) {
    if (info == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    dravn_error_t st = readable(msg);
    if (st != DRAVN_OK) {
        return st;
    }
    // A const message cannot be ended, so an absent item is only reported.
    if (msg->current == 0) {
        return DRAVN_E_NO_ITEM;
    }
    Item it = itemAt(msg, msg->current - 1);
    info->tag = it.tag;
    info->type = it.type;
    info->length = it.length;
    info->elem_tag = 0;
    info->count = 0;
    // For an array, the element tag and count come from the eight bytes that open its value.
    if (it.type == DRAVN_TYPE_ARRAY) {
        info->elem_tag = get32(body(msg) + it.value);
        info->count = get32(body(msg) + it.value + 4);
    }
    return DRAVN_OK;
}

uint8_t dravnmsg_get_byte_data_item_default(dravnmsg_t* msg, uint8_t dflt) {
    Item it;
    // Any failure, a type mismatch included, gives dflt. A mismatch or a missing item also ends
    // the message, so later reads fail too.
    return take(msg, "dravnmsg_get_byte_data_item_default", DRAVN_TYPE_BYTE, it) == DRAVN_OK ? body(msg)[it.value]
                                                                                           : dflt;
}

uint16_t dravnmsg_get_uword_data_item_default(dravnmsg_t* msg, uint16_t dflt) {
    Item it;
    return take(msg, "dravnmsg_get_uword_data_item_default", DRAVN_TYPE_UWORD, it) == DRAVN_OK
               ? get16(body(msg) + it.value)
               : dflt;
}

uint32_t dravnmsg_get_ulong_data_item_default(dravnmsg_t* msg, uint32_t dflt) {
    Item it;
    return take(msg, "dravnmsg_get_ulong_data_item_default", DRAVN_TYPE_ULONG, it) == DRAVN_OK
               ? get32(body(msg) + it.value)
               : dflt;
}

int32_t dravnmsg_get_long_data_item_default(dravnmsg_t* msg, int32_t dflt) {
    Item it;
    return take(msg, "dravnmsg_get_long_data_item_default", DRAVN_TYPE_LONG, it) == DRAVN_OK
               ? static_cast<int32_t>(get32(body(msg) + it.value))
               : dflt;
}

uint64_t dravnmsg_get_uquad_data_item_default(dravnmsg_t* msg, uint64_t dflt) {
    Item it;
    return take(msg, "dravnmsg_get_uquad_data_item_default", DRAVN_TYPE_UQUAD, it) == DRAVN_OK
               ? get64(body(msg) + it.value)
               : dflt;
}

dravn_tag_t dravnmsg_get_tag_data_item_default(dravnmsg_t* msg, dravn_tag_t dflt) {
    Item it;
    return take(msg, "dravnmsg_get_tag_data_item_default", DRAVN_TYPE_TAG, it) == DRAVN_OK
               ? get32(body(msg) + it.value)
               : dflt;
}

char* dravnmsg_get_string_data_item_default(dravnmsg_t* msg, const char* dflt) {
    Item it;
    // Both outcomes are malloc'd copies for the caller to free; a null dflt gives null.
    if (take(msg, "dravnmsg_get_string_data_item_default", DRAVN_TYPE_STRING, it) != DRAVN_OK) {
        return copyDefault(dflt);
    }
    return copyText(body(msg) + it.value, it.length);
}

dravn_ip_address_t dravnmsg_get_ip_address_data_item_default(dravnmsg_t* msg, const dravn_ip_address_t* dflt) {
    Item it;
    if (take(msg, "dravnmsg_get_ip_address_data_item_default", DRAVN_TYPE_IP, it) == DRAVN_OK) {
        return ipAt(body(msg) + it.value);
    }
    dravn_ip_address_t a;
    // Without a default the address is all zeros.
    if (dflt != nullptr) {
        a = *dflt;
    } else {
        std::memset(&a, 0, sizeof a);
    }
    return a;
}

dravn_error_t dravnmsg_get_ip_address_data_item(dravnmsg_t* msg, dravn_ip_address_t* value) {
    if (value == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    Item it;
    dravn_error_t st = take(msg, "dravnmsg_get_ip_address_data_item", DRAVN_TYPE_IP, it);
    // On failure *value is left untouched.
    if (st == DRAVN_OK) {
        *value = ipAt(body(msg) + it.value);
    }
    return st;
}

dravn_error_t dravnmsg_get_mac_data_item(dravnmsg_t* msg, uint8_t value[6]) {
    if (value == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    Item it;
    dravn_error_t st = take(msg, "dravnmsg_get_mac_data_item", DRAVN_TYPE_MAC, it);
    if (st == DRAVN_OK) {
        std::memcpy(value, body(msg) + it.value, 6);
    }
    return st;
}

uint16_t dravnmsg_find_uword_item_default(dravnmsg_t* msg, dravn_tag_t tag, uint16_t dflt) {
    Item it;
    // The find getters read a member of the innermost level by tag, without naming or taking it.
    return find(msg, "dravnmsg_find_uword_item_default", tag, DRAVN_TYPE_UWORD, it) ? get16(body(msg) + it.value)
                                                                                   : dflt;
}

uint32_t dravnmsg_find_ulong_item_default(dravnmsg_t* msg, dravn_tag_t tag, uint32_t dflt) {
    Item it;
    return find(msg, "dravnmsg_find_ulong_item_default", tag, DRAVN_TYPE_ULONG, it) ? get32(body(msg) + it.value)
                                                                                   : dflt;
}

char* dravnmsg_find_string_item_default(dravnmsg_t* msg, dravn_tag_t tag, const char* dflt) {
    Item it;
    if (!find(msg, "dravnmsg_find_string_item_default", tag, DRAVN_TYPE_STRING, it)) {
        return copyDefault(dflt);
    }
    return copyText(body(msg) + it.value, it.length);
}

dravn_tag_t dravnmsg_find_tag_item_default(dravnmsg_t* msg, dravn_tag_t tag, dravn_tag_t dflt) {
    Item it;
    return find(msg, "dravnmsg_find_tag_item_default", tag, DRAVN_TYPE_TAG, it) ? get32(body(msg) + it.value)
                                                                               : dflt;
}

}  // extern "C"
