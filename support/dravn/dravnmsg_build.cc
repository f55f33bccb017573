// Message records and building: wake, clear, sleep, items, structures and
// arrays. Items are written in their wire form as they are added; a
// structure's or array's length (and an array's count) is filled in when it
// is closed.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "dravn/dravn_internal.h"

using namespace Dravn;

namespace {

// Body bytes allocated on the first wake; every allocation also holds DRAVN_FRAME_HEAD bytes in
// front of the body for the frame head, so capacity counts body bytes only.
const uint32_t kFirstCapacity = 256;

// One counter shared by every record in the process; only nextIdentity reads or advances it.
std::atomic<uint32_t> g_ident{0};

// Empties the body and the stack of open levels and puts the record back in build mode, but keeps
// magic, data, capacity and ident, so a cleared record reuses its buffer and identity.
void resetContents(dravnmsg_t* m) {
    m->mode = kModeBuild;
    m->status = 0;
    m->cursor = 0;
    m->current = 0;
    m->length = 0;
    std::memset(m->levels, 0, sizeof m->levels);
    m->level = 0;
    m->left_tag = 0;
    m->left_valid = 0;
    m->frame_kind = DRAVN_FRAME_MESSAGE;
    m->frame_code = 0;
}

// A buffer is reused only when the record is already awake; otherwise its fields are not trusted
// and a new buffer is allocated. When the test switch fails the call, any buffer is freed and the
// record is left zeroed, so it counts as asleep. Every successful wake takes a new identity.
dravn_error_t wakeRecord(dravnmsg_t* m, bool failing, dravn_error_t failure) {
    bool was = awake(m);
    unsigned char* data = was ? m->data : nullptr;
    uint32_t capacity = was ? m->capacity : 0;
    if (failing) {
        std::free(data);
        std::memset(m, 0, sizeof *m);
        return failure;
    }
    if (data == nullptr) {
        data = static_cast<unsigned char*>(std::malloc(DRAVN_FRAME_HEAD + kFirstCapacity));
        capacity = kFirstCapacity;
        if (data == nullptr) {
            std::memset(m, 0, sizeof *m);
            return DRAVN_E_NO_MEMORY;
        }
    }
    // The buffer and capacity were saved in locals, so zeroing the whole record here loses
    // neither.
    std::memset(m, 0, sizeof *m);
    m->magic = kAwake;
    m->self = m;
    m->data = data;
    m->capacity = capacity;
    m->ident = nextIdentity();
    resetContents(m);
    return DRAVN_OK;
}

// Where a new item of the record may go, or why none may.
dravn_error_t canAdd(dravnmsg_t* m, dravn_tag_t tag) {
    if (m == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    if (!awake(m)) {
        return DRAVN_E_ASLEEP;
    }
    if (m->mode != kModeBuild) {
        return DRAVN_E_BUSY;
    }
    // Tag 0 is refused because bodyValid rejects any item whose tag is 0, so a message holding one
    // could never be loaded.
    if (tag == 0) {
        return DRAVN_E_ARGUMENT;
    }
    return DRAVN_OK;
}

// Writes the tag at offset 0, the type as a single byte at 4 and the value length at 5, then
// returns where the value goes. The caller must already have reserved the space, and must advance
// m->length itself.
unsigned char* writeHeadOfItem(dravnmsg_t* m, dravn_tag_t tag, uint32_t type, uint32_t valueLength) {
    unsigned char* p = body(m) + m->length;
    put32(p, tag);
    p[4] = static_cast<unsigned char>(type);
    put32(p + 5, valueLength);
    return p + DRAVN_ITEM_HEAD;
}

// Adds one item with its value already in wire form, at a structure or the
// top level.
dravn_error_t addItem(const char* fn, dravnmsg_t* m, dravn_tag_t tag, uint32_t type, const void* value,
                      uint32_t length) {
    dravn_error_t st = canAdd(m, tag);
    if (st != DRAVN_OK) {
        return st;
    }
    // The test switch may make this call fail by its name, with the status it writes into st.
    if (failHere(fn, st)) {
        return st;
    }
    // An array may hold only elements added through the array calls, so a plain item cannot go
    // straight into one.
    if (m->levels[m->level].kind == DRAVN_TYPE_ARRAY) {
        return DRAVN_E_NOT_OPEN;
    }
    // Reserve first: realloc may move data, so writeHeadOfItem must compute its pointer only after
    // growth.
    if ((st = reserve(m, DRAVN_ITEM_HEAD + length)) != DRAVN_OK) {
        return st;
    }
    unsigned char* v = writeHeadOfItem(m, tag, type, length);
    if (length > 0) {
        std::memcpy(v, value, length);
    }
    m->length += DRAVN_ITEM_HEAD + length;
    ++m->levels[m->level].count;
    return DRAVN_OK;
}

// The head is written with value length 0 and, for an array, two more words: the element tag and a
// count of 0. closeLevel patches both later. The new level's start is the offset of this item
// head, so closing can find it again even if the buffer has moved.
dravn_error_t openLevel(dravnmsg_t* m, dravn_tag_t tag, uint32_t kind, dravn_tag_t elemTag) {
    // Index 0 is the top level, so at most DRAVN_MAX_DEPTH levels can be open; bodyValid enforces
    // the same limit.
    if (m->level >= DRAVN_MAX_DEPTH) {
        return DRAVN_E_DEPTH;
    }
    uint32_t headLength = DRAVN_ITEM_HEAD + (kind == DRAVN_TYPE_ARRAY ? 8 : 0);
    dravn_error_t st = reserve(m, headLength);
    if (st != DRAVN_OK) {
        return st;
    }
    unsigned char* v = writeHeadOfItem(m, tag, kind, 0);
    if (kind == DRAVN_TYPE_ARRAY) {
        put32(v, elemTag);
        put32(v + 4, 0);
    }
    dravnmsg_level_t& l = m->levels[++m->level];
    l.tag = tag;
    l.kind = kind;
    l.start = m->length;
    l.count = 0;
    l.end = 0;
    l.elem_tag = elemTag;
    m->length += headLength;
    return DRAVN_OK;
}

// Only the innermost open level can be closed, and only with the tag and kind it was opened with;
// level 0 is the top and never closes. The value length is everything written since the item head.
// Example: a structure opened at start 40 that holds one byte item ends at 40 + 2*DRAVN_ITEM_HEAD
// + 1, so it gets value length DRAVN_ITEM_HEAD + 1.
dravn_error_t closeLevel(dravnmsg_t* m, dravn_tag_t tag, uint32_t kind) {
    dravnmsg_level_t& l = m->levels[m->level];
    if (m->level == 0 || l.kind != kind || l.tag != tag) {
        return DRAVN_E_NOT_OPEN;
    }
    unsigned char* head = body(m) + l.start;
    put32(head + 5, m->length - l.start - DRAVN_ITEM_HEAD);
    if (kind == DRAVN_TYPE_ARRAY) {
        // Only an array's count goes on the wire; a structure's count is kept in the level alone.
        put32(head + DRAVN_ITEM_HEAD + 4, l.count);
    }
    std::memset(&l, 0, sizeof l);
    --m->level;
    return DRAVN_OK;
}

}  // namespace

namespace Dravn {

// Zero is never handed out. When the counter wraps, fetch_add returns 0xFFFFFFFF, adding one gives
// 0, and the loop takes the next value, 1. Relaxed order is enough because only distinct values
// matter.
uint32_t nextIdentity() {
    uint32_t id;
    do {
        id = g_ident.fetch_add(1, std::memory_order_relaxed) + 1;
    } while (id == 0);
    return id;
}

dravn_error_t reserve(dravnmsg_t* m, uint32_t more) {
    // Checked as two comparisons so that length + more cannot overflow. The body may never exceed
    // kMaxBody.
    if (more > kMaxBody || m->length > kMaxBody - more) {
        return DRAVN_E_TOO_LONG;
    }
    uint32_t need = m->length + more;
    if (need <= m->capacity) {
        return DRAVN_OK;
    }
    uint32_t grown = m->capacity;
    // Doubles until the need is met and stops at kMaxBody. Example: capacity 256 and need 270 give
    // 512. If realloc fails, the old buffer and capacity stay as they were.
    while (grown < need) {
        grown = grown > kMaxBody / 2 ? kMaxBody : grown * 2;
    }
    void* p = std::realloc(m->data, DRAVN_FRAME_HEAD + static_cast<std::size_t>(grown));
    if (p == nullptr) {
        return DRAVN_E_NO_MEMORY;
    }
    m->data = static_cast<unsigned char*>(p);
    m->capacity = grown;
    return DRAVN_OK;
}

}  // namespace Dravn

extern "C" {

dravn_error_t dravnmsg_wake(dravnmsg_t* msg) {
    if (msg == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    dravn_error_t st = DRAVN_OK;
    // The test switch is consulted before waking so that a failing wake can still free the
    // record's buffer and leave it asleep.
    bool failing = failHere("dravnmsg_wake", st);
    return wakeRecord(msg, failing, st);
}

dravn_error_t dravnmsg_clear(dravnmsg_t* msg) {
    if (msg == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    if (!awake(msg)) {
        return DRAVN_E_ASLEEP;
    }
    dravn_error_t st;
    if (failHere("dravnmsg_clear", st)) {
        return st;
    }
    // Returns the record to build mode even after a read, keeping its buffer and identity.
    resetContents(msg);
    return DRAVN_OK;
}

void dravnmsg_sleep(dravnmsg_t* msg) {
    if (msg == nullptr) {
        return;
    }
    // The buffer is freed only for an awake record, because an asleep record's fields may hold
    // anything. The zeroing then clears the magic and self fields that wake set.
    if (awake(msg)) {
        std::free(msg->data);
    }
    std::memset(msg, 0, sizeof *msg);
}

dravn_error_t dravnmsg_set_byte_item(dravnmsg_t* msg, dravn_tag_t tag, uint8_t value) {
    return addItem("dravnmsg_set_byte_item", msg, tag, DRAVN_TYPE_BYTE, &value, 1);
}

dravn_error_t dravnmsg_set_uword_item(dravnmsg_t* msg, dravn_tag_t tag, uint16_t value) {
    unsigned char v[2];
    put16(v, value);
    return addItem("dravnmsg_set_uword_item", msg, tag, DRAVN_TYPE_UWORD, v, 2);
}

dravn_error_t dravnmsg_set_ulong_item(dravnmsg_t* msg, dravn_tag_t tag, uint32_t value) {
    unsigned char v[4];
    put32(v, value);
    return addItem("dravnmsg_set_ulong_item", msg, tag, DRAVN_TYPE_ULONG, v, 4);
}

dravn_error_t dravnmsg_set_long_item(dravnmsg_t* msg, dravn_tag_t tag, int32_t value) {
    unsigned char v[4];
    // The signed value goes on the wire as its two's-complement bits.
    put32(v, static_cast<uint32_t>(value));
    return addItem("dravnmsg_set_long_item", msg, tag, DRAVN_TYPE_LONG, v, 4);
}

dravn_error_t dravnmsg_set_uquad_item(dravnmsg_t* msg, dravn_tag_t tag, uint64_t value) {
    unsigned char v[8];
    put64(v, value);
    return addItem("dravnmsg_set_uquad_item", msg, tag, DRAVN_TYPE_UQUAD, v, 8);
}

dravn_error_t dravnmsg_set_string_item(dravnmsg_t* msg, dravn_tag_t tag, const char* value) {
    if (value == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    std::size_t n = std::strlen(value);
    // Checked before narrowing to uint32_t so the cast cannot truncate; reserve makes the exact
    // room check. The value is stored without its terminating NUL.
    if (n > kMaxBody) {
        return DRAVN_E_TOO_LONG;
    }
    return addItem("dravnmsg_set_string_item", msg, tag, DRAVN_TYPE_STRING, value, static_cast<uint32_t>(n));
}

dravn_error_t dravnmsg_set_tag_item(dravnmsg_t* msg, dravn_tag_t tag, dravn_tag_t value) {
    unsigned char v[4];
    put32(v, value);
    return addItem("dravnmsg_set_tag_item", msg, tag, DRAVN_TYPE_TAG, v, 4);
}

dravn_error_t dravnmsg_set_mac_item(dravnmsg_t* msg, dravn_tag_t tag, const uint8_t value[6]) {
    if (value == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    return addItem("dravnmsg_set_mac_item", msg, tag, DRAVN_TYPE_MAC, value, 6);
}

dravn_error_t dravnmsg_set_ip_address_item(dravnmsg_t* msg, dravn_tag_t tag, dravn_ip_address_t value) {
    // Sixteen address bytes, the route domain, the prefix length and the spare byte make 20 bytes,
    // the fixed IP length that bodyValid demands.
    unsigned char v[20];
    std::memcpy(v, value.addr, 16);
    put16(v + 16, value.route_domain);
    v[18] = value.prefix_len;
    v[19] = value.spare;
    return addItem("dravnmsg_set_ip_address_item", msg, tag, DRAVN_TYPE_IP, v, 20);
}

dravn_error_t dravnmsg_set_structure_item(dravnmsg_t* msg, dravn_tag_t tag) {
    dravn_error_t st = canAdd(msg, tag);
    if (st != DRAVN_OK || failHere("dravnmsg_set_structure_item", st)) {
        return st;
    }
    if (msg->levels[msg->level].kind == DRAVN_TYPE_ARRAY) {
        return DRAVN_E_NOT_OPEN;
    }
    uint32_t parent = msg->level;
    if ((st = openLevel(msg, tag, DRAVN_TYPE_STRUCT, 0)) == DRAVN_OK) {
        // The parent counts the structure only once it is really open.
        ++msg->levels[parent].count;
    }
    return st;
}

dravn_error_t dravnmsg_set_array_item(dravnmsg_t* msg, dravn_tag_t tag, dravn_tag_t elem_tag) {
    dravn_error_t st = canAdd(msg, tag);
    if (st != DRAVN_OK || failHere("dravnmsg_set_array_item", st)) {
        return st;
    }
    // Every element of the array is written with this tag, and bodyValid rejects tag 0.
    if (elem_tag == 0) {
        return DRAVN_E_ARGUMENT;
    }
    if (msg->levels[msg->level].kind == DRAVN_TYPE_ARRAY) {
        return DRAVN_E_NOT_OPEN;
    }
    uint32_t parent = msg->level;
    if ((st = openLevel(msg, tag, DRAVN_TYPE_ARRAY, elem_tag)) == DRAVN_OK) {
        ++msg->levels[parent].count;
    }
    return st;
}

dravn_error_t dravnmsg_add_ulong_data(dravnmsg_t* msg, uint32_t value) {
    // Tag 1 only satisfies canAdd's tag check; the element itself is written with the array's
    // elem_tag.
    dravn_error_t st = canAdd(msg, 1);
    if (st != DRAVN_OK || failHere("dravnmsg_add_ulong_data", st)) {
        return st;
    }
    dravnmsg_level_t& l = msg->levels[msg->level];
    if (l.kind != DRAVN_TYPE_ARRAY) {
        return DRAVN_E_NOT_OPEN;
    }
    if ((st = reserve(msg, DRAVN_ITEM_HEAD + 4)) != DRAVN_OK) {
        return st;
    }
    put32(writeHeadOfItem(msg, l.elem_tag, DRAVN_TYPE_ULONG, 4), value);
    msg->length += DRAVN_ITEM_HEAD + 4;
    ++l.count;
    return DRAVN_OK;
}

// Unlike the other adders, this does not count the element in the array. Each structure element
// needs its own dravnmsg_count_element call, or the count written at close will not match and
// bodyValid will reject the body.
dravn_error_t dravnmsg_set_structure_data(dravnmsg_t* msg, dravn_tag_t tag) {
    dravn_error_t st = canAdd(msg, tag);
    if (st != DRAVN_OK || failHere("dravnmsg_set_structure_data", st)) {
        return st;
    }
    if (msg->levels[msg->level].kind != DRAVN_TYPE_ARRAY) {
        return DRAVN_E_NOT_OPEN;
    }
    return openLevel(msg, tag, DRAVN_TYPE_STRUCT, 0);
}

dravn_error_t dravnmsg_count_element(dravnmsg_t* msg) {
    dravn_error_t st = canAdd(msg, 1);
    if (st != DRAVN_OK || failHere("dravnmsg_count_element", st)) {
        return st;
    }
    dravnmsg_level_t& l = msg->levels[msg->level];
    if (l.kind != DRAVN_TYPE_ARRAY) {
        return DRAVN_E_NOT_OPEN;
    }
    ++l.count;
    return DRAVN_OK;
}

dravn_error_t dravnmsg_close_array_item(dravnmsg_t* msg, dravn_tag_t tag) {
    dravn_error_t st = canAdd(msg, tag);
    if (st != DRAVN_OK || failHere("dravnmsg_close_array_item", st)) {
        return st;
    }
    return closeLevel(msg, tag, DRAVN_TYPE_ARRAY);
}

}  // extern "C"

// Closing a structure is building or reading by the record's mode; the
// reader's half lives with the reader.
extern "C" dravn_error_t dravnmsg_close_structure_item(dravnmsg_t* msg, dravn_tag_t tag) {
    if (msg == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    if (!awake(msg)) {
        return DRAVN_E_ASLEEP;
    }
    dravn_error_t st;
    if (failHere("dravnmsg_close_structure_item", st)) {
        // In read mode a failure also ends the read through endRead.
        return msg->mode == kModeRead ? endRead(msg, st) : st;
    }
    if (msg->mode == kModeRead) {
        return readClose(msg, tag);
    }
    return closeLevel(msg, tag, DRAVN_TYPE_STRUCT);
}

// The offsets callers rely on.
static_assert(offsetof(dravnmsg_t, ident) == 4, "identity is the 2nd word");
// These pin the record's layout to fixed byte offsets; reordering fields in dravnmsg_t breaks the
// build here.
static_assert(offsetof(dravnmsg_t, length) == 28, "length is the 8th word");
static_assert(sizeof(dravnmsg_level_t) == 24, "a level record is 24 bytes");
static_assert(offsetof(dravnmsg_t, levels) + offsetof(dravnmsg_level_t, count) == 44, "counts from byte 44");
static_assert(offsetof(dravnmsg_t, level) == 296, "the open level at byte 296");
static_assert(sizeof(dravn_ip_address_t) == 20, "an address is 20 bytes");
