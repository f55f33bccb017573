/*
 * Forwards each front-panel LED get and set unchanged to the CPLD helper it owns; LED
 * initialisation and both LCD calls do nothing.
 */
#include "svc/annun/PendraxAnnunSvc.h"

namespace Hal {

namespace {

char const kI2cBus[] = "/dev/i2c-0";
int const kCpldMux = 0x71;
int const kCpldChannel = 0x20;

}  // namespace

// If the helper's constructor throws, no service object is created.
PendraxAnnunSvc::PendraxAnnunSvc() : leds(new CpldLedHelper(kCpldMux, kI2cBus, kCpldChannel)) {}

PendraxAnnunSvc::~PendraxAnnunSvc() = default;

void PendraxAnnunSvc::ledInit() {}

void PendraxAnnunSvc::ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                             uint32_t& timeout) {
    leds->ledSet(led, color, blink, slot, timeout);
}

void PendraxAnnunSvc::ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                             uint32_t& timeout) {
    leds->ledGet(led, color, blink, slot, timeout);
}

void PendraxAnnunSvc::lcdRegister(uint16_t) {}

void PendraxAnnunSvc::lcdUnregister() {}

}  // namespace Hal
