/*
 * Lists the services chosen for K612Host by slot: a Zilp management interface, the server platform
 * with Pw platform attributes, and Gv157 console, sensor, system, switch and PCI services. SFP,
 * packet ASIC, watchdog, annunciator, loader and store take Null services.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/con/Gv157ConSvc.h"
#include "svc/mgmtif/ZilpMgmtIfSvc.h"
#include "svc/pci/ChipsetPciSvcs.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/ServerPlatformSvc.h"
#include "svc/sensor/host/Gv157SensSvc.h"
#include "svc/sw/nic/Gv157SwSvc.h"
#include "svc/sys/BootFlagSysSvcs.h"

// Gv157SensSvc's four integer arguments are fixed at compile time. Arguments are matched by
// position, so each type must stay at the slot its comment names.
HAL_SVC_FTRY(K612Host,
             NullSfpSvc,                // SFP
             NullZivoSvc,               // packet ASIC
             ZilpMgmtIfSvc,             // management interface
             Gv157ConSvc,               // console
             Gv157SensSvc<1, 1, 2, 1>,  // sensors
             Gv157SysSvc,               // system
             NullWatchdogSvc,           // watchdog
             Gv157SwSvc,                // switch
             Gv157PciSvc,               // PCI
             ServerPlatformSvc,         // platform
             NullAnnunSvc,              // annunciator
             NullLoaderSvc,             // loader
             PwPlatformAttrSvc,         // platform attributes
             NullStoreSvc);             // store
