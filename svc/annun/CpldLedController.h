#ifndef HAL_SVC_ANNUN_CPLDLEDCONTROLLER_H
#define HAL_SVC_ANNUN_CPLDLEDCONTROLLER_H

#include <memory>
#include <mutex>

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "core/Timer.h"
#include "core/TimerCallback.h"

namespace Hal {

class I2cCpld;

extern char const cpldLedExPrefix[];
extern char const cpldLedMemoryExStr[];

// A timer callback of an LED controller could not be made.
typedef BasicErr<cpldLedExPrefix, cpldLedMemoryExStr, DevErr, ErrFormatter> CpldLedMemoryErr;

// One front-panel LED driven through the board CPLD's LED register: its
// colour, blink frequency and timeout, the blink phase, and the two timers
// that blink it and switch it off. The owner sets the values between stop()
// and start(), so the timer thread never sees them change.
class CpldLedController {
public:
    // The CPLD's LED register.
    static constexpr unsigned kLedReg = 5;

    // Throws CpldLedMemoryErr when a callback cannot be made.
    CpldLedController();
    // Stops both timers before the callbacks go.
    ~CpldLedController();
    CpldLedController(CpldLedController const&) = delete;
    CpldLedController& operator=(CpldLedController const&) = delete;

    // Writes a steady LED at once, or starts blinking from the current
    // phase; starts the timeout when one is set.
    void start();
    // Cancels the timeout, then the blinking, waiting for a running callback.
    void stop();
    // Timer thread: the other phase.
    void blink();
    // Timer thread: off until the next setting.
    void timeout();
    // Writes the LED's bits of the LED register from the current phase; a
    // failed access is logged and the next update tries again.
    void updateOutput();

    I2cCpld* cpld = nullptr;
    // Held across each read-modify-write of the LED register, which the
    // helper's two controllers share.
    std::mutex* regLock = nullptr;
    int led = 0;
    unsigned color = 0;
    unsigned blinkHz = 0;
    unsigned timeoutSec = 0;
    bool outputOn = false;

private:
    Timer blinkTimer;
    std::unique_ptr<TimerCallback> blinkCallback;
    Timer timeoutTimer;
    std::unique_ptr<TimerCallback> timeoutCallback;
};

}  // namespace Hal

#endif
