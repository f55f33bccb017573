// Frames: the head, the check of a body before anything reads it, and
// frames handed in and out without a socket.
#include <cstdlib>
#include <cstring>

#include "dravn/dravn_internal.h"

using namespace Dravn;

namespace Dravn {

// Gives -1 for strings, structures, arrays and unknown types; bodyValid handles strings,
// structures and arrays before relying on this value.
int fixedLength(uint32_t type) {
    switch (type) {
    case DRAVN_TYPE_BYTE:
        return 1;
    case DRAVN_TYPE_UWORD:
        return 2;
    case DRAVN_TYPE_ULONG:
    case DRAVN_TYPE_LONG:
    case DRAVN_TYPE_TAG:
        return 4;
    case DRAVN_TYPE_UQUAD:
        return 8;
    case DRAVN_TYPE_MAC:
        return 6;
    case DRAVN_TYPE_IP:
        return 20;
    default:
        return -1;
    }
}

// Walks the body iteratively with one entry per open level, each holding the level's end offset.
// An item must fit inside its parent, and an array's level must meet its count exactly. An empty
// body passes at once, because at == end at depth 0.
bool bodyValid(const unsigned char* b, uint32_t length) {
    struct Open {
        uint32_t end;
        bool array;
        uint32_t left;  // elements still to come
    };
    Open open[DRAVN_MAX_DEPTH + 1];
    int depth = 0;
    open[0] = {length, false, 0};
    uint32_t at = 0;
    for (;;) {
        Open& o = open[depth];
        if (at == o.end) {
            if (o.array && o.left != 0) {
                return false;
            }
            if (depth == 0) {
                return true;
            }
            --depth;
            continue;
        }
        // Leftover bytes too few to form an item head make the body invalid.
        if (o.end - at < DRAVN_ITEM_HEAD) {
            return false;
        }
        const unsigned char* p = b + at;
        uint32_t tag = get32(p);
        uint32_t type = p[4];
        uint32_t vlen = get32(p + 5);
        // o.end - at is at least DRAVN_ITEM_HEAD here, so this subtraction cannot wrap.
        if (tag == 0 || vlen > o.end - at - DRAVN_ITEM_HEAD) {
            return false;
        }
        if (o.array) {
            // These are the only element types the builder writes into an array: ulong data and
            // structure data.
            if (o.left == 0 || (type != DRAVN_TYPE_ULONG && type != DRAVN_TYPE_STRUCT)) {
                return false;
            }
            --o.left;
        }
        uint32_t value = at + DRAVN_ITEM_HEAD;
        if (type == DRAVN_TYPE_STRUCT || type == DRAVN_TYPE_ARRAY) {
            if (depth == DRAVN_MAX_DEPTH) {
                return false;
            }
            if (type == DRAVN_TYPE_ARRAY) {
                // Each element takes at least an item head: a count beyond
                // that cannot be met.
                if (vlen < 8 || get32(b + value + 4) > (vlen - 8) / DRAVN_ITEM_HEAD) {
                    return false;
                }
                // Elements begin after the element tag and count words. Example: vlen 8 +
                // 2*DRAVN_ITEM_HEAD allows a count of at most 2.
                open[++depth] = {value + vlen, true, get32(b + value + 4)};
                at = value + 8;
            } else {
                open[++depth] = {value + vlen, false, 0};
                at = value;
            }
            continue;
        }
        if (type != DRAVN_TYPE_STRING) {
            int fixed = fixedLength(type);
            // Every type other than string must have exactly its fixed length.
            if (fixed < 0 || vlen != static_cast<uint32_t>(fixed)) {
                return false;
            }
        }
        at = value + vlen;
    }
}

// The first word counts the frame bytes after itself: the rest of the head plus the body. Then
// come the magic, version, kind, identity and code. This is written only when the frame is taken,
// so it carries the final length.
void writeHead(dravnmsg_t* m) {
    put32(m->data, DRAVN_FRAME_HEAD - 4 + m->length);
    put16(m->data + 4, kMagic);
    m->data[6] = kVersion;
    m->data[7] = static_cast<unsigned char>(m->frame_kind);
    put32(m->data + 8, m->ident);
    put32(m->data + 12, m->frame_code);
}

dravn_error_t loadBody(dravnmsg_t* m, uint32_t ident, uint32_t kind, uint32_t code, const unsigned char* b,
                       uint32_t length) {
    // Length is zeroed first so that reserve measures the room from an empty body.
    m->length = 0;
    dravn_error_t st = reserve(m, length);
    if (st != DRAVN_OK) {
        // If there is no room, the record is left in read mode with its position reset and the
        // failure kept in status.
        m->mode = kModeRead;
        std::memset(m->levels, 0, sizeof m->levels);
        m->level = 0;
        m->cursor = 0;
        m->current = 0;
        m->left_valid = 0;
        m->status = st;
        return st;
    }
    if (length > 0) {
        std::memcpy(body(m), b, length);
    }
    m->ident = ident;
    m->frame_kind = kind;
    m->frame_code = code;
    m->length = length;
    m->mode = kModeRead;
    m->status = DRAVN_OK;
    std::memset(m->levels, 0, sizeof m->levels);
    // Reading at the top level is bounded by the loaded length.
    m->levels[0].end = length;
    m->level = 0;
    m->cursor = 0;
    m->current = 0;
    m->left_valid = 0;
    m->left_tag = 0;
    return DRAVN_OK;
}

}  // namespace Dravn

extern "C" {

// Returns 0 while fewer than a head's bytes are available, -1 when the head is not a valid frame,
// and otherwise the whole frame size. Example: a length word of 100 gives 104.
long dravn_frame_size(const void* bytes, size_t have) {
    if (bytes == nullptr || have < DRAVN_FRAME_HEAD) {
        return 0;
    }
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    uint32_t length = get32(p);
    if (get16(p + 4) != kMagic || p[6] != kVersion || p[7] < DRAVN_FRAME_MESSAGE || p[7] > DRAVN_FRAME_STATUS ||
        length < DRAVN_FRAME_HEAD - 4 || length > DRAVN_MAX_FRAME - 4) {
        return -1;
    }
    return static_cast<long>(length) + 4;
}

dravn_error_t dravnmsg_frame(dravnmsg_t* msg, const unsigned char** bytes, uint32_t* length) {
    if (msg == nullptr || bytes == nullptr || length == nullptr) {
        return DRAVN_E_ARGUMENT;
    }
    if (!awake(msg)) {
        return DRAVN_E_ASLEEP;
    }
    // A built record can only be framed once all its structures and arrays are closed.
    if (msg->mode == kModeBuild && msg->level != 0) {
        return DRAVN_E_NOT_OPEN;
    }
    writeHead(msg);
    *bytes = msg->data;
    *length = DRAVN_FRAME_HEAD + msg->length;
    return DRAVN_OK;
}

dravn_error_t dravnmsg_load_frame(dravnmsg_t* msg, const void* bytes, size_t length) {
    if (msg == nullptr || (bytes == nullptr && length > 0)) {
        return DRAVN_E_ARGUMENT;
    }
    if (!awake(msg)) {
        return DRAVN_E_ASLEEP;
    }
    dravn_error_t st;
    if (failHere("dravnmsg_load_frame", st)) {
        loadBody(msg, msg->ident, DRAVN_FRAME_MESSAGE, 0, nullptr, 0);
        return endRead(msg, st);
    }
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    long size = dravn_frame_size(p, length);
    // Only exactly one whole frame is accepted. Shorter or longer input, a status frame that
    // carries a body, or an invalid body leaves the record empty and ends the read with
    // DRAVN_E_FRAME.
    bool whole = size > 0 && static_cast<size_t>(size) == length;
    const unsigned char* b = whole ? p + DRAVN_FRAME_HEAD : nullptr;
    uint32_t blen = whole ? static_cast<uint32_t>(length - DRAVN_FRAME_HEAD) : 0;
    if (!whole || (p[7] == DRAVN_FRAME_STATUS && blen != 0) || !bodyValid(b, blen)) {
        loadBody(msg, msg->ident, DRAVN_FRAME_MESSAGE, 0, nullptr, 0);
        return endRead(msg, DRAVN_E_FRAME);
    }
    // The identity, kind and code are taken from the frame's head.
    return loadBody(msg, get32(p + 8), p[7], get32(p + 12), b, blen);
}

}  // extern "C"
