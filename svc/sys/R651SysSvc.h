#ifndef HAL_SVC_SYS_R651SYSSVC_H
#define HAL_SVC_SYS_R651SYSSVC_H

#include "svc/sys/PendraxSysSvc.h"

namespace Hal {

// The R651 appliance: the Pendrax service, and two USB bridges switched
// through the south bridge's GPIO level register at port 0x48C: device 0 the
// LCD's (bit 16), device 1 the FPGA loader's (bit 7). A set bit switches the
// bridge on. The LCD's bridge is switched on when the service is made.
class R651SysSvc : public PendraxSysSvc {
public:
    R651SysSvc();
    ~R651SysSvc() override;

    // gpioUsbEnable(device, enable).
    int enableDisableDevice(const int& device, const bool& enable) override;

    // 0 once the bit is written; -1, with a log line, for a device other
    // than 0 or 1 (no port is touched) or when the I/O privilege is refused.
    // The whole change, privilege raised and lowered again, holds the
    // register's class lock. Never throws.
    static int gpioUsbEnable(const int& device, const bool& enable);
    // The bit alone; the caller holds the I/O privilege.
    static void tiusbEnableLcd(const bool& on);
    static void tiusbEnableFpga(const bool& on);
};

}  // namespace Hal

#endif
