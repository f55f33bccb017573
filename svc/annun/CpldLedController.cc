#include "svc/annun/CpldLedController.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <vector>

#include "core/LogDev.h"
#include "core/TimerCallbackMethod.h"
#include "dev/i2c/I2cCpld.h"

namespace Hal {

char const cpldLedExPrefix[] = "Cpld Led Helper";
char const cpldLedMemoryExStr[] = "Out of Memory Error";

namespace {

const char kSrc[] = "annun/CpldLedController";

const int kStatusLed = 0;
const int kAlarmLed = 2;
const unsigned kGreen = 1;
const unsigned kRed = 3;
const uint8_t kStatusBit = 0x01;
const uint8_t kAlarmField = 0x0C;
const unsigned kAlarmShift = 2;

std::unique_ptr<TimerCallback> callbackOf(CpldLedController* c, void (CpldLedController::*m)()) {
    try {
        return std::unique_ptr<TimerCallback>(NewTimerCallbackMethod(c, m));
    } catch (std::bad_alloc&) {
        throw CpldLedMemoryErr();
    }
}

}  // namespace

CpldLedController::CpldLedController()
    : blinkCallback(callbackOf(this, &CpldLedController::blink)),
      timeoutCallback(callbackOf(this, &CpldLedController::timeout)) {}

CpldLedController::~CpldLedController() {
    stop();
}

void CpldLedController::start() {
    if (blinkHz != 0) {
        // A frequency beyond 500 Hz would truncate the half period to 0 and
        // spin the timer thread.
        unsigned long ms = static_cast<unsigned long>(1000.0 / (2.0 * blinkHz));
        blinkTimer.start(blinkCallback.get(), ms == 0 ? 1 : ms, false);
    } else {
        outputOn = true;
        updateOutput();
    }
    if (timeoutSec != 0) {
        // The timer counts its milliseconds in an unsigned long, 32 bits on
        // 32-bit x86 (49.7 days): a longer timeout waits that long rather
        // than its product wrapping round to a time of no meaning.
        uint64_t const ms =
            std::min<uint64_t>(uint64_t{timeoutSec} * 1000, std::numeric_limits<unsigned long>::max());
        timeoutTimer.start(timeoutCallback.get(), static_cast<unsigned long>(ms), true);
    }
}

void CpldLedController::stop() {
    timeoutTimer.cancel(-1);
    blinkTimer.cancel(-1);
}

void CpldLedController::blink() {
    outputOn = !outputOn;
    updateOutput();
}

void CpldLedController::timeout() {
    stop();
    outputOn = false;
    updateOutput();
}

void CpldLedController::updateOutput() {
    unsigned out = outputOn ? color : 0;
    LogDev::Ostream os;
    if (led != kStatusLed && led != kAlarmLed) {
        os(LOG_LVL_ERR, kSrc, __LINE__, true)
            << "ledSet: invalid LED number = 0x" << std::hex << led << std::dec << std::endl;
        return;
    }
    try {
        std::lock_guard<std::mutex> g(*regLock);
        std::vector<unsigned char> reg;
        cpld->read(reg, kLedReg, 1);
        uint8_t v = reg.at(0);
        if (led == kStatusLed) {
            // Lit only in green; any other colour shows as off.
            v = static_cast<uint8_t>(out == kGreen ? v & ~kStatusBit : v | kStatusBit);
        } else {
            uint8_t field = out >= kGreen && out <= kRed ? static_cast<uint8_t>((out - 1) << kAlarmShift) : 0;
            v = static_cast<uint8_t>((v & ~kAlarmField) | field);
        }
        cpld->write(std::vector<unsigned char>{v}, kLedReg);
    } catch (std::exception& e) {
        os(LOG_LVL_ERR, kSrc, __LINE__, true) << "ledSet failed : " << e.what() << std::endl;
    }
}

}  // namespace Hal
