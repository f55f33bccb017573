#ifndef HAL_DEV_HALUDPMSG_H
#define HAL_DEV_HALUDPMSG_H

#include <cstdint>

namespace Hal {

// One datagram of the management processor's HAL datagram service, always
// sent whole. The three header words are held in host order and travel
// big-endian; the payload travels as it is.
struct hal_udp_msg_t {
    uint32_t magic;  // the service's check word
    uint32_t hdr1;
    uint32_t hdr2;
    uint8_t payload[2048];
};

static_assert(sizeof(hal_udp_msg_t) == 2060, "the HAL datagram is 2060 bytes on the wire");

// The check word every request carries and every answer must carry back.
const uint32_t kHalUdpMagic = 0x48554450u;

}  // namespace Hal

#endif
