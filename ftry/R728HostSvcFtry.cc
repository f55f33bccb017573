/*
 * Registers "R728Host" with a factory whose SFP, packet ASIC and watchdog cells are Null-prefixed
 * classes. Every DoCreate allocates a new object of its cell's class on each call.
 */
#include "core/NullSfpSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/PendraxAnnunSvc.h"
#include "svc/con/TKVConSvc.h"
#include "svc/loader/tkv/R728LoaderSvc.h"
#include "svc/mgmtif/TKVMgmtIfSvc.h"
#include "svc/pci/RSeriesPciSvcs.h"
#include "svc/platform/PendraxPlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/sensor/board/PendraxSensSvc.h"
#include "svc/store/PendraxStoreSvc.h"
#include "svc/sw/rseries/R728SwSvc.h"
#include "svc/sys/PendraxSysSvc.h"

// PendraxSensSvc<3, 1, 2, 1> here and Pendrax2SensSvc<3, 3, 2, 1> in R651Host's row are
// instantiations of different templates. Editing one row's arguments never affects the other.
HAL_SVC_FTRY(R728Host,
             NullSfpSvc,                  // SFP
             NullZivoSvc,                 // packet ASIC
             TKVMgmtIfSvc,                // management interface
             PendraxConSvc,               // console
             PendraxSensSvc<3, 1, 2, 1>,  // sensors
             PendraxSysSvc,               // system
             NullWatchdogSvc,             // watchdog
             R728SwSvc,                   // switch
             R728PciSvc,                  // PCI
             PendraxPlatformSvc,          // platform
             PendraxAnnunSvc,             // annunciator
             R728LoaderSvc,               // loader
             PendrPlatformAttrSvc,        // platform attributes
             PendraxStoreSvc);            // store
