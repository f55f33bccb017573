#include "svc/sys/BootFlagSysSvcs.h"

namespace Hal {

SaskelSysSvc::SaskelSysSvc() : BootFlagSysSvc(NetBootFlags::cmos51) {}

UlvarethSysSvc::UlvarethSysSvc() : BootFlagSysSvc(NetBootFlags::cmos51) {}

ZembalSysSvc::ZembalSysSvc() : BootFlagSysSvc(NetBootFlags::extCmos89) {}

K88SysSvc::K88SysSvc() : BootFlagSysSvc(NetBootFlags::smi74) {}

Jx1424SysSvc::Jx1424SysSvc() : BootFlagSysSvc(NetBootFlags::smi74) {}

// The mailbox byte also carries other BIOS settings, so the fetch and the
// read stay one transaction under the CMOS class lock here too.
Gv157SysSvc::Gv157SysSvc() : BootFlagSysSvc(NetBootFlags::smi7C) {}

}  // namespace Hal
