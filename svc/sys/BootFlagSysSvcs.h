#ifndef HAL_SVC_SYS_BOOTFLAGSYSSVCS_H
#define HAL_SVC_SYS_BOOTFLAGSYSSVCS_H

#include "svc/sys/BootFlagSysSvc.h"

namespace Hal {

// The platforms whose system service is the network-boot flag in the BIOS
// and the boot loader's quiet boot, nothing else; each names its flag.

class SaskelSysSvc : public BootFlagSysSvc {
public:
    SaskelSysSvc();
};

class UlvarethSysSvc : public BootFlagSysSvc {
public:
    UlvarethSysSvc();
};

class ZembalSysSvc : public BootFlagSysSvc {
public:
    ZembalSysSvc();
};

class K88SysSvc : public BootFlagSysSvc {
public:
    K88SysSvc();
};

class Jx1424SysSvc : public BootFlagSysSvc {
public:
    Jx1424SysSvc();
};

class Gv157SysSvc : public BootFlagSysSvc {
public:
    Gv157SysSvc();
};

}  // namespace Hal

#endif
