/*
 * Forwards rate changes to the console shell and boot loader devices, and reads the rate from the
 * boot loader.
 */
#include "svc/con/SccpConSvc.h"

namespace Hal {

SccpConSvc::SccpConSvc(SccpConShDev& conSh, SccpUbootDev& uboot) : conSh(conSh), uboot(uboot) {}

SccpConSvc::~SccpConSvc() = default;

void SccpConSvc::setBaud(BAUD baud) {
    conSh.setBaud(baud);
    uboot.setBaud(baud);
}

BAUD SccpConSvc::getBaud() {
    return uboot.getBaud();
}

}  // namespace Hal
