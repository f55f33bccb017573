/*
 * Lists the services chosen for K45Host by slot: a Zilp management interface, the server platform,
 * a NIC store, Jx1424 console, sensor, system and switch services, and K45 platform attributes.
 * Watchdog, PCI, annunciator, loader, SFP and packet ASIC take Null services.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/con/Jx1424ConSvc.h"
#include "svc/mgmtif/ZilpMgmtIfSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/ServerPlatformSvc.h"
#include "svc/sensor/host/Jx1424SensSvc.h"
#include "svc/store/NicStoreSvc.h"
#include "svc/sw/nic/Jx1424SwSvc.h"
#include "svc/sys/BootFlagSysSvcs.h"

// The sensor slot is a template instance whose four integer arguments are fixed at compile time,
// so changing them names a different type, not a runtime setting.
HAL_SVC_FTRY(K45Host,
             NullSfpSvc,                 // SFP
             NullZivoSvc,                // packet ASIC
             ZilpMgmtIfSvc,              // management interface
             Jx1424ConSvc,               // console
             Jx1424SensSvc<0, 1, 2, 2>,  // sensors
             Jx1424SysSvc,               // system
             NullWatchdogSvc,            // watchdog
             Jx1424SwSvc,                // switch
             NullPciSvc,                 // PCI
             ServerPlatformSvc,          // platform
             NullAnnunSvc,               // annunciator
             NullLoaderSvc,              // loader
             K45PlatformAttrSvc,         // platform attributes
             NicStoreSvc);               // store
