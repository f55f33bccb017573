// Growable buffers and value escaping for the event destinations.
#include "logging/nesmora_buf.h"

#include <cstdlib>
#include <cstring>

extern "C" {

// One malloc holds the header and the inline storage. On failure *buffer is set to null, so a
// caller can always pass it to nesmora_buf_free.
bool nesmora_buf_init(nesmora_buf_t** buffer) {
    if (buffer == nullptr) {
        return false;
    }
    auto* b = static_cast<nesmora_buf_t*>(std::malloc(sizeof(nesmora_buf_t)));
    if (b == nullptr) {
        *buffer = nullptr;
        return false;
    }
    b->data = b->storage;
    b->capacity = NESMORA_BUF_INLINE;
    b->length = 0;
    *buffer = b;
    return true;
}

// Succeeds when `extra` more bytes fit within the capacity, growing to at least double the
// capacity otherwise. For example, length 2000, capacity 2048 and extra 100 need 2100, so the
// capacity becomes 4096 and 4100 bytes are allocated, with the spare bytes past it.
static bool reserve(nesmora_buf_t* b, size_t extra) {
    // length never exceeds capacity, so this subtraction cannot wrap.
    if (extra <= b->capacity - b->length) {
        return true;
    }
    size_t needed = b->length + extra;
    if (needed < b->length) {
        return false;  // overflow
    }
    size_t cap = b->capacity * 2;
    if (cap < needed) {
        cap = needed;
    }
    // Guards the addition of the spare bytes against wrapping before the allocation.
    if (cap + NESMORA_BUF_SPARE < cap) {
        return false;
    }
    auto* data = static_cast<char*>(std::malloc(cap + NESMORA_BUF_SPARE));
    if (data == nullptr) {
        return false;
    }
    // Only the used bytes are carried over; the rest of the new block is left unset.
    if (b->length > 0) {
        std::memcpy(data, b->data, b->length);
    }
    // The inline storage is part of the header's allocation and must not be freed on its own.
    if (b->data != b->storage) {
        std::free(b->data);
    }
    b->data = data;
    b->capacity = cap;
    return true;
}

bool nesmora_buf_append(nesmora_buf_t* buffer, const char* bytes, size_t length) {
    // A null pointer with zero length is accepted as an empty append.
    if (buffer == nullptr || (bytes == nullptr && length > 0)) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    if (!reserve(buffer, length)) {
        return false;
    }
    std::memcpy(buffer->data + buffer->length, bytes, length);
    // On a failed reserve the buffer keeps its old data, length and capacity.
    buffer->length += length;
    return true;
}

bool nesmora_buf_append_buf(nesmora_buf_t* buffer, const nesmora_buf_t* other) {
    if (other == nullptr) {
        return false;
    }
    return nesmora_buf_append(buffer, other->data, other->length);
}

// Keeps the capacity and any heap block, so the buffer can be refilled without allocating.
void nesmora_buf_clear(nesmora_buf_t* buffer) {
    if (buffer != nullptr) {
        buffer->length = 0;
    }
}

void nesmora_buf_free(nesmora_buf_t** buffer) {
    if (buffer == nullptr || *buffer == nullptr) {
        return;
    }
    nesmora_buf_t* b = *buffer;
    // Frees the heap block only when the text has outgrown the inline storage.
    if (b->data != b->storage) {
        std::free(b->data);
    }
    std::free(b);
    *buffer = nullptr;
}

// For example, with a predicate true for ';', the bytes a ; b newline become a, backslash, ;, b,
// backslash, n. The byte 0xC3 becomes the four characters \xC3, and a tab becomes \x09.
bool nesmora_buf_append_escaped(const char* bytes, size_t length, nesmora_buf_t* buffer,
                                bool (*predicate)(unsigned char byte)) {
    if (buffer == nullptr || (bytes == nullptr && length > 0)) {
        return false;
    }
    static const char hex[] = "0123456789ABCDEF";
    // Runs of bytes that need no escape go in one append.
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        char esc[4];
        size_t n = 0;
        // The predicate is asked only about printable ASCII; control and high bytes always take
        // the hex form below.
        if (c == '"' || c == '\\' || (predicate != nullptr && c >= 0x20 && c <= 0x7e && predicate(c))) {
            esc[0] = '\\';
            esc[1] = static_cast<char>(c);
            n = 2;
        } else if (c == '\n') {
            esc[0] = '\\';
            esc[1] = 'n';
            n = 2;
        } else if (c < 0x20 || c > 0x7e) {
            esc[0] = '\\';
            esc[1] = 'x';
            esc[2] = hex[c >> 4];
            esc[3] = hex[c & 0xf];
            n = 4;
        } else {
            continue;
        }
        // The pending run of plain bytes is flushed before the escape, which keeps the output in
        // input order.
        if (!nesmora_buf_append(buffer, bytes + run, i - run) || !nesmora_buf_append(buffer, esc, n)) {
            return false;
        }
        run = i + 1;
    }
    // Flushes the plain bytes after the last escape, or all of them when nothing needed escaping.
    return nesmora_buf_append(buffer, bytes + run, length - run);
}

bool nesmora_buf_append_sanitized(const char* bytes, size_t length, nesmora_buf_t* buffer) {
    return nesmora_buf_append_escaped(bytes, length, buffer, nullptr);
}

}  // extern "C"
