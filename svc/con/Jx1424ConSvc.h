#ifndef HAL_SVC_CON_JX1424CONSVC_H
#define HAL_SVC_CON_JX1424CONSVC_H

#include "core/DevMutex.h"
#include "dev/port/CMOSDev.h"
#include "svc/con/HostConSvc.h"

namespace Hal {

// The host console whose rate the BIOS keeps behind its SMI handler.
class Jx1424ConSvc : public HostConSvc {
public:
    Jx1424ConSvc();
    ~Jx1424ConSvc() override;
    void setBaud(BAUD baud) override;
    // From the BIOS alone; the tty is not consulted.
    BAUD getBaud() override;

private:
    CMOSDev cmos;
    DevMutex baudLock;
};

}  // namespace Hal

#endif
