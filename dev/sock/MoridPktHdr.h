#ifndef HAL_DEV_SOCK_MORIDPKTHDR_H
#define HAL_DEV_SOCK_MORIDPKTHDR_H

#include <cstddef>
#include <cstdint>

namespace morid {

// Size of the header that opens every datagram to and from the CAN daemon.
const std::size_t MoridHdrSize = 8;

// The CAN daemon's datagram header, as values; the wire form is written and
// read byte by byte (the port most significant byte first).
struct MoridPktHdr {
    // Request kinds.
    static constexpr uint8_t kCanCmd = 1;
    static constexpr uint8_t kRawFrame = 2;
    static constexpr uint8_t kRegisterUns = 4;
    static constexpr uint8_t kGetCanIds = 6;
    static constexpr uint8_t kEnterUartMode = 7;
    static constexpr uint8_t kLeaveUartMode = 8;
    static constexpr uint8_t kBootCmd = 9;
    static constexpr uint8_t kBootReset = 10;
    static constexpr uint8_t kInjectUns = 11;

    uint8_t hdrLen = MoridHdrSize;
    uint8_t version = 1;
    uint8_t request = 0;
    uint8_t status = 0;
    uint8_t reserved = 0;
    // The CAN bus (1 or 2).
    uint8_t bus = 0;
    uint16_t port = 0;

    MoridPktHdr() = default;
    MoridPktHdr(uint8_t req, uint8_t canBus, uint16_t canPort) : request(req), bus(canBus), port(canPort) {}

    // Writes the 8 header bytes at `out`.
    void encode(uint8_t* out) const {
        out[0] = hdrLen;
        out[1] = version;
        out[2] = request;
        out[3] = status;
        out[4] = reserved;
        out[5] = bus;
        out[6] = static_cast<uint8_t>(port >> 8);
        out[7] = static_cast<uint8_t>(port & 0xff);
    }

    // Reads a header from at least MoridHdrSize bytes.
    static MoridPktHdr decode(const uint8_t* in) {
        MoridPktHdr h;
        h.hdrLen = in[0];
        h.version = in[1];
        h.request = in[2];
        h.status = in[3];
        h.reserved = in[4];
        h.bus = in[5];
        h.port = static_cast<uint16_t>((in[6] << 8) | in[7]);
        return h;
    }
};

// The daemon's text for the status of a reply; empty for codes it does not
// know.
inline const char* statusText(unsigned int status) {
    static const char* const kTexts[] = {"Ok",
                                         "Bad Header Length",
                                         "Bad Version",
                                         "Bad Request",
                                         "Bad Can Id/Port",
                                         "CAN request Timeout",
                                         "Register Uns Bad Path",
                                         "Register Uns Bad Socket",
                                         "CAN Bus out of sync, it will recover by itself.",
                                         "Can Req Invalid in PIC Program Mode",
                                         "Boot Cmd Invalid in Normal CAN Mode",
                                         "PIC Program Boot Command Failed"};
    return status < sizeof(kTexts) / sizeof(kTexts[0]) ? kTexts[status] : "";
}

}  // namespace morid

#endif
