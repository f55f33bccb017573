#ifndef HAL_SVC_CON_MIBRELCONSVC_H
#define HAL_SVC_CON_MIBRELCONSVC_H

#include "core/DevMutex.h"
#include "dev/port/CMOSDev.h"
#include "svc/con/HostConSvc.h"

namespace Hal {

// The host console whose rate the BIOS also keeps in CMOS byte 0x50.
class MibrelConSvc : public HostConSvc {
public:
    MibrelConSvc();
    ~MibrelConSvc() override;
    void setBaud(BAUD baud) override;
    // From the CMOS alone; the tty is not consulted.
    BAUD getBaud() override;

private:
    CMOSDev cmos;
    DevMutex baudLock;
};

}  // namespace Hal

#endif
