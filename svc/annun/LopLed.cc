/*
 * Converts between the annunciator's LED colour and blink values and the three data bytes of the
 * lights-out processor's LED objects, both for a set request and for a get reply; building and
 * sending the packet is left to the caller.
 */
#include "svc/annun/LopLed.h"

#include "dev/sock/LopUdp.h"

namespace Hal {
namespace LopLed {

namespace {

// Only the mode and colour bytes of a reply are read; the level byte just has to be there.
std::size_t const kReplySize = morid::LopUdp::kHeadSize + 3;

uint8_t const kModeOff = 1;
uint8_t const kModeSteady = 2;
uint8_t const kModeBlink = 4;
uint8_t const kCodeRed = 1;
uint8_t const kCodeGreen = 2;
uint8_t const kCodeAmber = 4;
uint8_t const kCodeNone = 0xFF;
uint8_t const kLevelLit = 100;

}  // namespace

bool setData(uint32_t color, uint32_t blink, std::vector<uint8_t>& data) {
    // Any non-zero blink picks blinking: LED_AMBER with blink 1 gives {4, 4, 100}, and with blink
    // 0 it gives {2, 4, 100}.
    uint8_t mode = blink != 0 ? kModeBlink : kModeSteady;
    switch (color) {
        case LED_OFF:
            data = {kModeOff, kCodeNone, 0};
            return true;
        case LED_GREEN:
            data = {mode, kCodeGreen, kLevelLit};
            return true;
        case LED_AMBER:
            data = {mode, kCodeAmber, kLevelLit};
            return true;
        case LED_RED:
            data = {mode, kCodeRed, kLevelLit};
            return true;
        default:
            return false;
    }
}

char const* decodeReply(std::vector<uint8_t> const& reply, uint8_t node, uint16_t objId, LedColor& color,
                        uint32_t& blink) {
    if (reply.size() != kReplySize) {
        return "bad packet size.";
    }
    morid::LopUdp got = morid::LopUdp::decode(reply);
    if (got.slot_id != node) {
        return "wrong slot";
    }
    if (got.obj_id != objId) {
        return "wrong obj id";
    }
    uint8_t mode = reply[morid::LopUdp::kHeadSize];
    uint8_t code = reply[morid::LopUdp::kHeadSize + 1];
    switch (code) {
        case kCodeGreen:
            color = LED_GREEN;
            break;
        case kCodeAmber:
            color = LED_AMBER;
            break;
        case kCodeRed:
            color = LED_RED;
            break;
        default:
            break;
    }
    // Mode is read after colour, so an off reply yields LED_OFF whatever code it carries; a
    // blinking reply always reports blink 4.
    switch (mode) {
        case kModeSteady:
            blink = 0;
            break;
        case kModeBlink:
            blink = 4;
            break;
        case kModeOff:
            blink = 0;
            color = LED_OFF;
            break;
        default:
            return "Wrong action";
    }
    return nullptr;
}

}  // namespace LopLed
}  // namespace Hal
