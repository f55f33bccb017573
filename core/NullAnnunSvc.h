#ifndef HAL_CORE_NULLANNUNSVC_H
#define HAL_CORE_NULLANNUNSVC_H

#include "svc/annun/AnnunSvc.h"

namespace Hal {

// The annunciator of a platform without LEDs or LCD of its own to drive.
class NullAnnunSvc : public AnnunSvc {
public:
    NullAnnunSvc() = default;
    ~NullAnnunSvc() override;
    void ledInit() override;
    void ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
    void lcdRegister(uint16_t slot) override;
    void lcdUnregister() override;
};

}  // namespace Hal

#endif
