#ifndef DRAVN_DRAVN_INTERNAL_H
#define DRAVN_DRAVN_INTERNAL_H

// What the parts of libdravnmsg share: byte order, the record's states, the
// body walk that every frame passes before it is read, and the test switch.

#include <cstddef>
#include <cstdint>

#include "dravn/dravnmsg.h"

namespace Dravn {

const uint32_t kAwake = 0x44524156;  // "DRAV"
const uint32_t kModeBuild = 1;
const uint32_t kModeRead = 2;
const uint16_t kMagic = 0x4456;
const uint8_t kVersion = 1;
const uint32_t kMaxBody = DRAVN_MAX_FRAME - DRAVN_FRAME_HEAD;

inline void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
inline void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    }
}
inline void put64(unsigned char* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v >> 32));
    put32(p + 4, static_cast<uint32_t>(v));
}
inline uint16_t get16(const unsigned char* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t get32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint64_t get64(const unsigned char* p) {
    return (static_cast<uint64_t>(get32(p)) << 32) | get32(p + 4);
}

// A record is awake when wake has prepared it at this very address: a copy
// of a record, or stack memory that held one, is never taken for it.
inline bool awake(const dravnmsg_t* m) {
    return m != nullptr && m->magic == kAwake && m->self == m && m->data != nullptr;
}
inline unsigned char* body(dravnmsg_t* m) {
    return m->data + DRAVN_FRAME_HEAD;
}
inline const unsigned char* body(const dravnmsg_t* m) {
    return m->data + DRAVN_FRAME_HEAD;
}

// A fresh identity, never 0, unique in the process.
uint32_t nextIdentity();

// Makes room for `more` body bytes past the current length; DRAVN_E_TOO_LONG
// past the largest frame.
dravn_error_t reserve(dravnmsg_t* m, uint32_t more);

// Fixed value length of a type, or -1 for the types whose length varies.
int fixedLength(uint32_t type);

// Checks a body as the reader will walk it: every item whole inside its
// level, known types, fixed lengths right, tags not 0, arrays holding exactly
// their count of ULONG or STRUCT elements, nesting at most DRAVN_MAX_DEPTH.
bool bodyValid(const unsigned char* body, uint32_t length);

// Puts `length` body bytes into a woken record as a received message.
dravn_error_t loadBody(dravnmsg_t* m, uint32_t ident, uint32_t kind, uint32_t code, const unsigned char* body,
                       uint32_t length);

// Writes the frame head for the record's body into its first 16 bytes.
void writeHead(dravnmsg_t* m);

// Ends the message being read with `st` (the first failure stays).
dravn_error_t endRead(dravnmsg_t* m, dravn_error_t st);

// Closes structure `tag` of a message being read (see dravnmsg.h).
dravn_error_t readClose(dravnmsg_t* m, dravn_tag_t tag);

// The test switch: true (and `st` set) when this call of `fn` is to fail.
bool failHere(const char* fn, dravn_error_t& st);

// While one lives, the library's calls to its own functions in this thread
// neither count for nor trip the test switch.
class InsideLibrary {
public:
    InsideLibrary();
    ~InsideLibrary();
    InsideLibrary(const InsideLibrary&) = delete;
    InsideLibrary& operator=(const InsideLibrary&) = delete;

private:
    bool m_was;
};

}  // namespace Dravn

#endif
