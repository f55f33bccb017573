/*
 * Defines R651HostSvcFtry and its creation function, and registers it as "R651Host" when this unit
 * is loaded. Only the SFP and packet ASIC cells are Null-prefixed. Each DoCreate builds its cell's
 * class anew with no arguments.
 */
#include "core/NullSfpSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/PendraxAnnunSvc.h"
#include "svc/con/TKVConSvc.h"
#include "svc/loader/tkv/R651LoaderSvc.h"
#include "svc/mgmtif/TKVMgmtIfSvc.h"
#include "svc/pci/RSeriesPciSvcs.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/R651PlatformSvc.h"
#include "svc/sensor/board/Pendrax2SensSvc.h"
#include "svc/store/PendraxStoreSvc.h"
#include "svc/sw/rseries/R651SwSvc.h"
#include "svc/sys/R651SysSvc.h"
#include "svc/watchdog/IchWatchdogSvc.h"

// Compared with R728Host's row, this one differs in sensor, system, watchdog, switch, PCI,
// platform and loader. Its console, annunciator, platform attributes and store cells match.
HAL_SVC_FTRY(R651Host,
             NullSfpSvc,                   // SFP
             NullZivoSvc,                  // packet ASIC
             TKVMgmtIfSvc,                 // management interface
             PendraxConSvc,                // console
             Pendrax2SensSvc<3, 3, 2, 1>,  // sensors
             R651SysSvc,                   // system
             IchWatchdogSvc,               // watchdog
             R651SwSvc,                    // switch
             R651PciSvc,                   // PCI
             R651PlatformSvc,              // platform
             PendraxAnnunSvc,              // annunciator
             R651LoaderSvc,                // loader
             PendrPlatformAttrSvc,         // platform attributes
             PendraxStoreSvc);             // store
