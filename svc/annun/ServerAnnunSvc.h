#ifndef HAL_SVC_ANNUN_SERVERANNUNSVC_H
#define HAL_SVC_ANNUN_SERVERANNUNSVC_H

#include "svc/annun/AnnunSvc.h"

namespace Hal {

// An annunciator whose LEDs take no commands; the LCD operations are left to
// a derived class.
class ServerAnnunSvc : public AnnunSvc {
public:
    ~ServerAnnunSvc() override;
    void ledInit() override;
    void ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
};

}  // namespace Hal

#endif
