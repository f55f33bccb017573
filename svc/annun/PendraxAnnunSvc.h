#ifndef HAL_SVC_ANNUN_PENDRAXANNUNSVC_H
#define HAL_SVC_ANNUN_PENDRAXANNUNSVC_H

#include <cstdint>
#include <memory>

#include "svc/annun/AnnunSvc.h"
#include "svc/annun/CpldLedHelper.h"

namespace Hal {

// The R363, R728 and R651 appliances: the status and alarm LEDs on the board
// CPLD behind multiplexer 0x71 (channel 0x20) of "/dev/i2c-0". No LCD.
class PendraxAnnunSvc : public AnnunSvc {
public:
    // Throws the I2C errors when the CPLD cannot be reached.
    PendraxAnnunSvc();
    ~PendraxAnnunSvc() override;

    void ledInit() override;
    // As the CPLD helper takes them.
    void ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    void ledGet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    void lcdRegister(uint16_t slot) override;
    void lcdUnregister() override;

private:
    std::unique_ptr<CpldLedHelper> leds;
};

}  // namespace Hal

#endif
