// Fuzz target of the checks a datagram from the CAN daemon goes through: the
// socket's header test and the command device's answer checks. Whatever
// passes must be long enough for a frame head, carry status 0 and no PIC
// error, and leave exactly its own bytes in the answer frame.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dev/can/CanPicCmdDev.h"

namespace {

void checkBytes(const uint8_t* data, size_t size) {
    std::vector<unsigned char> datagram(data, data + size);
    try {
        morid::MoridPktHdr h = MoridClientSock::gethdr(datagram);
        if (size < morid::MoridHdrSize || h.status != datagram[3] ||
            h.port != ((datagram[6] << 8) | datagram[7])) {
            std::abort();
        }
    } catch (const PktLenErr&) {
        if (size >= morid::MoridHdrSize) {
            std::abort();
        }
    }
    morid::CanUdp req;
    req.setCode(0x30);
    req.setDataLen(2);
    morid::CanUdp rsp;
    std::fill(rsp.data, rsp.data + morid::CanUdp::kMaxData, 0x5a);
    try {
        Hal::CanPicCmdDev::Reply r = Hal::CanPicCmdDev::checkReply(datagram, req, rsp, 1, 1040);
        if (size < morid::MoridHdrSize + morid::CanUdp::kHeadSize || datagram[3] != 0 || rsp.err() != 0) {
            std::abort();
        }
        if ((r == Hal::CanPicCmdDev::Reply::Match) != (rsp.code() == req.code())) {
            std::abort();
        }
        std::size_t kept = std::min(size - morid::MoridHdrSize, morid::CanUdp::kSize);
        for (std::size_t i = 0; i < morid::CanUdp::kSize; ++i) {
            uint8_t want = i < kept ? datagram[morid::MoridHdrSize + i] : 0x5a;
            if (rsp.byteAt(i) != want) {
                std::abort();
            }
        }
    } catch (const Hal::CanDevErr&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkBytes(data, size);
    return 0;
}
