/*
 * Defines and registers the "Q612Host" factory. Each DoCreate allocates a new object of its cell's
 * class with no arguments, so nothing varies by call or by run. Loader requests build
 * VoltrFwRecoverySvc.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullPlatformAttrSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSwSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/con/HostConSvc.h"
#include "svc/loader/blade/VoltrFwRecoverySvc.h"
#include "svc/mgmtif/ChassisMgmtIfSvc.h"
#include "svc/platform/BasePlatformSvc.h"
#include "svc/sys/BootFlagSysSvcs.h"
#include "svc/watchdog/SuperIoWatchdogSvc.h"

// Eight cells are Null-prefixed. The other six are management interface, console, system,
// watchdog, platform and loader, and the row's typedef resolves their names in namespace Hal.
HAL_SVC_FTRY(Q612Host,
             NullSfpSvc,           // SFP
             NullZivoSvc,          // packet ASIC
             ChassisMgmtIfSvc<4>,  // management interface
             HostConSvc,           // console
             NullSensSvc,          // sensors
             ZembalSysSvc,         // system
             VoltraneWatchdogSvc,  // watchdog
             NullSwSvc,            // switch
             NullPciSvc,           // PCI
             BasePlatformSvc,      // platform
             NullAnnunSvc,         // annunciator
             VoltrFwRecoverySvc,   // loader
             NullPlatformAttrSvc,  // platform attributes
             NullStoreSvc);        // store
