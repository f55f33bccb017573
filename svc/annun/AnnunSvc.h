#ifndef HAL_SVC_ANNUN_ANNUNSVC_H
#define HAL_SVC_ANNUN_ANNUNSVC_H

#include <cstdint>

#include "svc/annun/HdLedNum.h"
#include "svc/annun/LedColor.h"
#include "svc/annun/LedFunction.h"

namespace Hal {

// Front-panel LEDs, disk-bay LEDs and the chassis LCD. For the LED calls,
// `blink` is in hertz (0 steady), `slot` the blade slot (0 the chassis) and
// `timeout` seconds until the LED goes off (0 never).
class AnnunSvc {
public:
    virtual ~AnnunSvc();
    virtual void ledInit() = 0;
    virtual void ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                        uint32_t& timeout) = 0;
    // Reads `led` and `slot`; answers in `color`, `blink` and `timeout`.
    virtual void ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                        uint32_t& timeout);
    virtual bool lcdIsActive();
    virtual void lcdRegister(uint16_t slot) = 0;
    virtual void lcdUnregister() = 0;
    virtual void lcdToBroadcast();
    virtual bool lcdGetUserDisabled() const;
    virtual void lcdSetUserDisabled(bool disabled);
    virtual void fwSetUpdating(bool updating);
    virtual bool fwGetUpdating() const;
    virtual bool lcdAvailable();
    virtual void hdLedSet(int hdnum, HdLedNum& led, bool on, bool blink);
};

}  // namespace Hal

#endif
