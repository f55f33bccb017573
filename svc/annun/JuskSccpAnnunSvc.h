#ifndef HAL_SVC_ANNUN_JUSKSCCPANNUNSVC_H
#define HAL_SVC_ANNUN_JUSKSCCPANNUNSVC_H

#include "svc/annun/AnnunSvc.h"

namespace Hal {

// The switch-card variant's annunciator: its LEDs take no commands, and its
// LCD operations are left to a derived class.
class JuskSccpAnnunSvc : public AnnunSvc {
public:
    ~JuskSccpAnnunSvc() override;
    void ledInit() override;
    void ledSet(LedFunction& led, LedColor& color, uint32_t& blink, uint32_t& slot,
                uint32_t& timeout) override;
};

}  // namespace Hal

#endif
