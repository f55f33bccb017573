// Fuzz target of what kelvor reads out of the CAN daemon's datagrams: the
// console output walk of a capture and the frame check of the power, reset
// and LED replies. The input is copied to a buffer of its exact size, so a
// read past the bytes received shows. The walk gives at most the bytes
// received less one frame head; a frame that passes the check lies inside
// the reply.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dev/sock/PktLenErr.h"
#include "tools/kelvor/BladePower.h"
#include "tools/kelvor/ConsoleCapture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first two bytes name this host's node and the blade's console node.
    uint8_t host = data[0];
    uint8_t spr = data[1];
    std::vector<unsigned char> datagram(data + 2, data + size);
    std::string out = Kelvor::console_output(datagram.data(), datagram.size(), host, spr);
    if (!out.empty() && out.size() + 14 > datagram.size()) {
        std::abort();
    }
    try {
        const unsigned char* frame = Kelvor::get_can_frame(datagram);
        if (frame != datagram.data() + 8 || datagram.size() < 14u + (frame[5] & 0x0f)) {
            std::abort();
        }
    } catch (const PktLenErr&) {
        if (datagram.size() >= 14 && datagram.size() >= 14u + (datagram[13] & 0x0f)) {
            std::abort();
        }
    }
    return 0;
}
