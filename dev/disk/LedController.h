#ifndef HAL_DEV_LEDCONTROLLER_H
#define HAL_DEV_LEDCONTROLLER_H

#include <memory>
#include <string>

#include "core/Timer.h"
#include "core/TimerCallback.h"

namespace Hal {

// One LED of a disk's SATA port. Every write sets the port's whole LED
// state: this LED lit and the port's other two dark, or all three dark.
//
// The user sets on_ and blink_, then calls start(); a blinking LED is
// stopped before they change again, so the timer thread never runs while
// they do.
class LedController {
public:
    // `device`: the port's LED attribute (a system path), owned by the
    // caller and outliving the LED. `index`: 0 to 2.
    LedController(std::string* device, int index);
    // Stops blinking (waiting for a running toggle); writes nothing.
    ~LedController();
    LedController(LedController const&) = delete;
    LedController& operator=(LedController const&) = delete;

    // Writes the current state and, when blink_ is set, toggles it every
    // 500 ms from the timer thread.
    void start();
    // Ends blinking, waiting for a running toggle; the LED keeps its state.
    void stop();
    void blink();
    void updateOutput();

    bool on_ = false;
    bool blink_ = false;

private:
    std::string* device_;
    std::string ledMsg_;  // the port's LED message with only this LED lit
    Timer timer_;
    std::unique_ptr<TimerCallback> callback_;
};

}  // namespace Hal

#endif
