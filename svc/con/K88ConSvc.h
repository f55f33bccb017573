#ifndef HAL_SVC_CON_K88CONSVC_H
#define HAL_SVC_CON_K88CONSVC_H

#include "dev/port/CMOSDev.h"
#include "svc/con/HostConSvc.h"

namespace Hal {

// The host console whose rate the BIOS keeps behind its SMI handler.
class K88ConSvc : public HostConSvc {
public:
    K88ConSvc();
    ~K88ConSvc() override;
    void setBaud(BAUD baud) override;
    // From the BIOS alone; the tty is not consulted.
    BAUD getBaud() override;

private:
    CMOSDev cmos;
};

}  // namespace Hal

#endif
