#ifndef HAL_SVC_ANNUN_JUSKSCCPANNUNSVC_H
#define HAL_SVC_ANNUN_JUSKSCCPANNUNSVC_H

#include "svc/annun/ServerAnnunSvc.h"

namespace Hal {

// The switch-card variant's annunciator: its LEDs take no commands, and its
// LCD operations are left to a derived class.
class JuskSccpAnnunSvc : public ServerAnnunSvc {
public:
    ~JuskSccpAnnunSvc() override;
};

}  // namespace Hal

#endif
