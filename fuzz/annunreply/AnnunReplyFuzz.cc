// Fuzz target of the LED answers the annunciators decode: a lights-out
// processor's reply to an LED get (first input byte even) and a CAN PIC's
// LED get response (odd). A reply taken must be the one well-formed size for
// the asked object, and every answer must be a colour and frequency the LED
// vocabulary has.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "svc/annun/K657AnnunSvc.h"
#include "svc/annun/SaskelAnnunSvc.h"

namespace {

bool isColour(Hal::LedColor c) {
    return c <= Hal::LED_RED;
}

void saskel(const uint8_t* data, size_t size, uint16_t objId) {
    std::vector<uint8_t> reply(data, data + size);
    Hal::LedColor color = Hal::LED_GREEN;
    uint32_t blink = 9;
    try {
        Hal::SaskelAnnunSvc::decodeLedReply(reply, objId, color, blink);
        if (size != 13 || reply[4] != 1 || (reply[1] | (reply[2] << 8)) != objId) {
            std::abort();
        }
        if (blink != 0 && blink != 4) {
            std::abort();
        }
    } catch (const Hal::SaskelAnnunReplyErr&) {
        if (blink != 9 && blink != 0 && blink != 4) {
            std::abort();
        }
    }
    if (!isColour(color)) {
        std::abort();
    }
}

void k657(const uint8_t* data, size_t size) {
    morid::CanUdp rsp;
    for (size_t i = 0; i < size && i < morid::CanUdp::kSize; ++i) {
        rsp.setByte(i, data[i]);
    }
    Hal::LedColor color = Hal::LED_GREEN;
    uint32_t blink = 9;
    Hal::K657AnnunSvc::decodeLedResponse(rsp, color, blink);
    if (!isColour(color) || (blink & (blink - 1)) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1) == 0) {
        saskel(data + 1, size - 1, (data[0] & 2) != 0 ? 315 : 314);
    } else {
        k657(data + 1, size - 1);
    }
    return 0;
}
