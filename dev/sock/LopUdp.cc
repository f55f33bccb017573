/*
 * Turns LopUdp records into wire bytes and back. decode reads each head field at its fixed offset
 * and keeps every byte after the 10-byte head as payload; encode writes the fields in the same
 * layout, then the payload.
 */
#include "dev/sock/LopUdp.h"

#include <algorithm>

namespace morid {

namespace {
// Bounds-checked, so a short datagram yields 0 for missing head bytes instead of reading past
// `size`.
uint8_t byteAt(const uint8_t* in, std::size_t size, std::size_t at) {
    return at < size ? in[at] : 0;
}
// Little-endian: bytes 0x34 then 0x12 give 0x1234.
uint16_t le16At(const uint8_t* in, std::size_t size, std::size_t at) {
    return static_cast<uint16_t>(byteAt(in, size, at) | (byteAt(in, size, at + 1) << 8));
}
void putLe16(std::vector<uint8_t>& out, std::size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v & 0xff);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

LopUdp LopUdp::decode(const uint8_t* in, std::size_t size) {
    LopUdp p;
    p.action = byteAt(in, size, kActionAt);
    p.obj_id = le16At(in, size, kObjIdAt);
    p.sub_obj = byteAt(in, size, kSubObjAt);
    p.slot_id = byteAt(in, size, kSlotIdAt);
    p.result = byteAt(in, size, kResultAt);
    p.len = le16At(in, size, kLenAt);
    p.crc = le16At(in, size, kCrcAt);
    // Payload size follows the byte count received, not the decoded `len`.
    if (size > kHeadSize) {
        p.payload.assign(in + kHeadSize, in + size);
    }
    return p;
}

std::vector<uint8_t> LopUdp::encode() const {
    // `len` is written as stored; it is not recomputed from payload.size().
    std::vector<uint8_t> out(kHeadSize + payload.size());
    out[kActionAt] = action;
    putLe16(out, kObjIdAt, obj_id);
    out[kSubObjAt] = sub_obj;
    out[kSlotIdAt] = slot_id;
    out[kResultAt] = result;
    putLe16(out, kLenAt, len);
    putLe16(out, kCrcAt, crc);
    std::copy(payload.begin(), payload.end(), out.begin() + kHeadSize);
    return out;
}

}  // namespace morid
