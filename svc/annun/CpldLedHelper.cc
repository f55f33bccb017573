/*
 * Wires two CpldLedControllers, status and alarm, to one I2C CPLD accessor and one mutex, since
 * both write the same LED register. ledSet validates the LED and colour, then stops the chosen
 * controller, stores the new settings in it and restarts it. ledGet copies those stored settings
 * back.
 */
#include "svc/annun/CpldLedHelper.h"

#include <exception>

#include "core/LogDev.h"
#include "dev/i2c/I2cCpld.h"

namespace Hal {

namespace {

const char kSrc[] = "annun/CpldLedHelper";

}  // namespace

CpldLedHelper::CpldLedHelper(int muxAddr, std::string const& bus, int muxChannel)
    : cpld(new I2cCpld(muxAddr, bus, muxChannel)),
      statusLed(new CpldLedController),
      alarmLed(new CpldLedController) {
    for (CpldLedController* c : {statusLed.get(), alarmLed.get()}) {
        c->cpld = cpld.get();
        c->regLock = &regLock;
    }
    statusLed->led = LED_STATUS;
    alarmLed->led = LED_ALARM;
}

CpldLedHelper::~CpldLedHelper() {
    alarmLed.reset();
    statusLed.reset();
}

CpldLedController* CpldLedHelper::controllerOf(unsigned led) {
    // Any LED other than status or alarm yields null, which both callers log and return on.
    return led == LED_STATUS ? statusLed.get() : led == LED_ALARM ? alarmLed.get() : nullptr;
}

void CpldLedHelper::ledSet(LedFunction& led, LedColor& color, unsigned& blink, unsigned&, unsigned& timeout) {
    CpldLedController* c = controllerOf(led);
    LogDev::Ostream os;
    if (c == nullptr) {
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "ledSet: invalid LED number = 0x" << std::hex
                                              << static_cast<unsigned>(led) << std::dec << std::endl;
        return;
    }
    // The alarm field holds two bits: a larger colour would reach past it.
    if (color > LED_RED) {
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "ledSet: invalid LED color = 0x" << std::hex
                                              << static_cast<unsigned>(color) << std::dec << std::endl;
        return;
    }
    // With blink 0 and timeout 0, start() writes the colour at once and arms no timer; colour 0
    // writes the LED off.
    c->stop();
    c->color = color;
    c->blinkHz = blink;
    c->timeoutSec = timeout;
    c->start();
}

void CpldLedHelper::ledGet(LedFunction& led, LedColor& color, unsigned& blink, unsigned&, unsigned& timeout) {
    LogDev::Ostream os;
    try {
        CpldLedController* c = controllerOf(led);
        if (c == nullptr) {
            os(LOG_LVL_ERR, kSrc, __LINE__, true) << "ledGet: invalid LED number = 0x" << std::hex
                                                  << static_cast<unsigned>(led) << std::dec << std::endl;
            return;
        }
        // After a timeout has switched the LED off, this still reports the colour, frequency and
        // timeout last set, because timeout() clears only the phase.
        color = static_cast<LedColor>(c->color);
        blink = c->blinkHz;
        timeout = c->timeoutSec;
    } catch (std::exception& e) {
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "SVC ledGet failed : " << e.what() << std::endl;
    }
}

}  // namespace Hal
