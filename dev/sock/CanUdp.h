#ifndef HAL_DEV_SOCK_CANUDP_H
#define HAL_DEV_SOCK_CANUDP_H

#include <cstddef>
#include <cstdint>

namespace morid {

// One CAN frame to or from a PIC: six head bytes and up to eight data bytes.
// The record holds all 14; on the wire only the head and `len` data bytes
// travel. Bit fields are read and set through the accessors so that the bits
// the callers keep (bit 7 of cmd, dst and src, the upper half of len) stay as
// they were.
struct CanUdp {
    static constexpr std::size_t kHeadSize = 6;
    static constexpr std::size_t kMaxData = 8;
    static constexpr std::size_t kSize = kHeadSize + kMaxData;

    uint8_t useq = 0;  // sequence number of unsolicited frames
    uint8_t cmd = 0;   // bits 0-6 the command code
    uint8_t dst = 0;   // bits 0-6 the destination CAN id
    uint8_t src = 0;   // bits 0-6 the source CAN id
    uint8_t seq = 0;   // bits 1-3 sequence number, bits 4-7 the PIC's error code
    uint8_t len = 0;   // bits 0-3 the number of data bytes
    uint8_t data[kMaxData] = {};

    uint8_t code() const { return cmd & 0x7f; }
    void setCode(uint8_t c) { cmd = static_cast<uint8_t>((cmd & 0x80) | (c & 0x7f)); }
    uint8_t dstId() const { return dst & 0x7f; }
    void setDst(uint8_t id) { dst = static_cast<uint8_t>((dst & 0x80) | (id & 0x7f)); }
    uint8_t srcId() const { return src & 0x7f; }
    void setSrc(uint8_t id) { src = static_cast<uint8_t>((src & 0x80) | (id & 0x7f)); }
    uint8_t seqNo() const { return (seq >> 1) & 0x07; }
    uint8_t err() const { return seq >> 4; }
    uint8_t dataLen() const { return len & 0x0f; }
    void setDataLen(uint8_t n) { len = static_cast<uint8_t>((len & 0xf0) | (n & 0x0f)); }
    // Head and data bytes on the wire.
    std::size_t wireSize() const { return kHeadSize + dataLen(); }

    // Byte `i` (0 to 13) of the frame.
    uint8_t byteAt(std::size_t i) const {
        switch (i) {
            case 0:
                return useq;
            case 1:
                return cmd;
            case 2:
                return dst;
            case 3:
                return src;
            case 4:
                return seq;
            case 5:
                return len;
            default:
                return data[i - kHeadSize];
        }
    }
    void setByte(std::size_t i, uint8_t v) {
        switch (i) {
            case 0:
                useq = v;
                break;
            case 1:
                cmd = v;
                break;
            case 2:
                dst = v;
                break;
            case 3:
                src = v;
                break;
            case 4:
                seq = v;
                break;
            case 5:
                len = v;
                break;
            default:
                data[i - kHeadSize] = v;
        }
    }

    // Writes the first `n` (at most kSize) bytes at `out`.
    void encode(uint8_t* out, std::size_t n) const {
        for (std::size_t i = 0; i < n && i < kSize; ++i) {
            out[i] = byteAt(i);
        }
    }
    // Overwrites the first `n` (at most kSize) bytes from `in`; the rest keep
    // their values.
    void fill(const uint8_t* in, std::size_t n) {
        for (std::size_t i = 0; i < n && i < kSize; ++i) {
            setByte(i, in[i]);
        }
    }
};

}  // namespace morid

#endif
