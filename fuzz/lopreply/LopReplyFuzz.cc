// Fuzz target of the checks a datagram from the LOP daemon goes through: the
// socket's length tests, the command device's reply checks and the packet
// dump of the error texts. Whatever passes must hold exactly the bytes its
// header claims.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "dev/lop/LopCmdDev.h"
#include "dev/lop/LopUdpDump.h"

namespace {

void checkBytes(const uint8_t* data, size_t size) {
    std::vector<unsigned char> datagram(data, data + size);
    try {
        morid::LopUdp pkt = TrelldClientSock::getrcvpkt(datagram);
        if (datagram[3] == 0 && pkt.payload.size() < pkt.len) {
            std::abort();
        }
    } catch (const TrelldPktLenErr&) {
    }
    std::vector<unsigned char> reply;
    try {
        Hal::LopCmdDev::checkReply(datagram, reply);
        morid::LopUdp got = morid::LopUdp::decode(reply);
        if (reply.size() != morid::LopUdp::kHeadSize + got.len || got.payload.size() != got.len) {
            std::abort();
        }
    } catch (const Hal::LopDevErr&) {
    } catch (const TrelldPktLenErr&) {
    }
    std::ostringstream os;
    os << std::dec;
    Hal::operator<<(os, morid::LopUdp::decode(data, size));
    if ((os.flags() & std::ios_base::basefield) != std::ios_base::dec) {
        std::abort();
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
