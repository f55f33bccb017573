#ifndef HAL_DEV_SOCK_LOPUDP_H
#define HAL_DEV_SOCK_LOPUDP_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morid {

// One command to or from the lights-out processor: a 10-byte head (16-bit
// fields little-endian) and `len` payload bytes. As values, decoded from and
// encoded to the wire form field by field.
struct LopUdp {
    static constexpr std::size_t kHeadSize = 10;
    // Offsets of the head fields on the wire.
    static constexpr std::size_t kActionAt = 0;
    static constexpr std::size_t kObjIdAt = 1;
    static constexpr std::size_t kSubObjAt = 3;
    static constexpr std::size_t kSlotIdAt = 4;
    static constexpr std::size_t kResultAt = 5;
    static constexpr std::size_t kLenAt = 6;
    static constexpr std::size_t kCrcAt = 8;

    uint8_t action = 0;
    uint16_t obj_id = 0;
    uint8_t sub_obj = 0;
    uint8_t slot_id = 0;
    uint8_t result = 0;
    uint16_t len = 0;
    uint16_t crc = 0;
    // The bytes after the head as they arrived, whatever `len` says.
    std::vector<uint8_t> payload;

    // Reads `size` bytes at `in`; head fields beyond the bytes given read 0.
    static LopUdp decode(const uint8_t* in, std::size_t size);
    static LopUdp decode(const std::vector<uint8_t>& bytes) { return decode(bytes.data(), bytes.size()); }
    // The head as it stands, then the payload.
    std::vector<uint8_t> encode() const;
    // Whether this is the reply to `request`: the same action, object,
    // sub-object and node.
    bool answers(const LopUdp& request) const {
        return action == request.action && obj_id == request.obj_id && sub_obj == request.sub_obj &&
               slot_id == request.slot_id;
    }
};

}  // namespace morid

#endif
