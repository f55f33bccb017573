/*
 * Registers "PendraxHost" with a factory in which only the management interface, watchdog and
 * store cells name non-Null classes. The other eleven are Null-prefixed classes from core/.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullConSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullPlatformAttrSvc.h"
#include "core/NullPlatformSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullSwSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/mgmtif/HostMgmtIfSvc.h"
#include "svc/store/PendraxStoreSvc.h"
#include "svc/watchdog/IchWatchdogSvc.h"

// Every DoCreate here allocates with new and no arguments, so each cell class must be
// default-constructible or the row fails to compile.
HAL_SVC_FTRY(PendraxHost,
             NullSfpSvc,           // SFP
             NullZivoSvc,          // packet ASIC
             HostMgmtIfSvc,        // management interface
             NullConSvc,           // console
             NullSensSvc,          // sensors
             NullSysSvc,           // system
             IchWatchdogSvc,       // watchdog
             NullSwSvc,            // switch
             NullPciSvc,           // PCI
             NullPlatformSvc,      // platform
             NullAnnunSvc,         // annunciator
             NullLoaderSvc,        // loader
             NullPlatformAttrSvc,  // platform attributes
             PendraxStoreSvc);     // store
