#ifndef HAL_DEV_SOCK_TRELLDPKTHDR_H
#define HAL_DEV_SOCK_TRELLDPKTHDR_H

#include <cstddef>
#include <cstdint>

namespace morid {

// Size of the header that opens every datagram to and from the LOP daemon.
const std::size_t TrelldHdrSize = 8;

// The LOP daemon's datagram header, as values; the wire form is written and
// read byte by byte (the port most significant byte first).
struct TrelldPktHdr {
    // Request kinds.
    static constexpr uint8_t kLopCmd = 1;
    static constexpr uint8_t kRegisterUns = 5;

    uint8_t hdrLen = TrelldHdrSize;
    uint8_t version = 1;
    uint8_t request = 0;
    uint8_t status = 0;
    uint8_t reserved = 0;
    uint8_t reserved2 = 0;
    uint16_t port = 0;

    TrelldPktHdr() = default;
    TrelldPktHdr(uint8_t req, uint16_t clientPort) : request(req), port(clientPort) {}

    // Writes the 8 header bytes at `out`.
    void encode(uint8_t* out) const {
        out[0] = hdrLen;
        out[1] = version;
        out[2] = request;
        out[3] = status;
        out[4] = reserved;
        out[5] = reserved2;
        out[6] = static_cast<uint8_t>(port >> 8);
        out[7] = static_cast<uint8_t>(port & 0xff);
    }

    // Reads a header from at least TrelldHdrSize bytes.
    static TrelldPktHdr decode(const uint8_t* in) {
        TrelldPktHdr h;
        h.hdrLen = in[0];
        h.version = in[1];
        h.request = in[2];
        h.status = in[3];
        h.reserved = in[4];
        h.reserved2 = in[5];
        h.port = static_cast<uint16_t>((in[6] << 8) | in[7]);
        return h;
    }
};

}  // namespace morid

#endif
