#ifndef HAL_SVC_SYS_PWSYSSVC_H
#define HAL_SVC_SYS_PWSYSSVC_H

#include "dev/port/CMOSDev.h"
#include "svc/sys/GrubSysSvc.h"

namespace Hal {

// The R92 and R916 appliances: network boot in two board ports above the
// CMOS range (0x5E1 and 0x5E4), reached at I/O privilege level 3; quiet boot
// in the boot loader. The two ports together hold the flag, and are reached
// under the CMOS class lock.
class PwSysSvc : public GrubSysSvc {
public:
    // Gains the CMOS range first (CMOSIoErr when refused).
    PwSysSvc();
    ~PwSysSvc() override;

    // Without the privilege: a log line, and no port is touched (reads off).
    void setNetBoot(bool on) override;
    bool isNetBootSet() override;

private:
    CMOSDev cmos;
};

}  // namespace Hal

#endif
