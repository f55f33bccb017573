#ifndef HAL_SVC_ANNUN_CPLDLEDHELPER_H
#define HAL_SVC_ANNUN_CPLDLEDHELPER_H

#include <memory>
#include <mutex>
#include <string>

#include "svc/annun/CpldLedController.h"
#include "svc/annun/LedColor.h"
#include "svc/annun/LedFunction.h"

namespace Hal {

class I2cCpld;

// The status and alarm LEDs of a board whose CPLD on the host's I2C bus
// drives them, for the annunciator services. Answers from what was last set,
// not from the CPLD.
class CpldLedHelper {
public:
    // Opens the CPLD behind the multiplexer; writes nothing, so the LEDs
    // keep their state until the first setting. Throws the I2C errors.
    CpldLedHelper(int muxAddr, std::string const& bus, int muxChannel);
    // Both controllers stop their timers before the CPLD accessor goes.
    ~CpldLedHelper();
    CpldLedHelper(CpldLedHelper const&) = delete;
    CpldLedHelper& operator=(CpldLedHelper const&) = delete;

    // LED 0 (status) or 2 (alarm), colour 0 to 3; anything else is logged
    // and changes nothing. `slot` is not used.
    void ledSet(LedFunction& led, LedColor& color, unsigned& blink, unsigned& slot, unsigned& timeout);
    void ledGet(LedFunction& led, LedColor& color, unsigned& blink, unsigned& slot, unsigned& timeout);

private:
    CpldLedController* controllerOf(unsigned led);

    std::unique_ptr<I2cCpld> cpld;
    std::mutex regLock;
    std::unique_ptr<CpldLedController> statusLed;
    std::unique_ptr<CpldLedController> alarmLed;
};

}  // namespace Hal

#endif
