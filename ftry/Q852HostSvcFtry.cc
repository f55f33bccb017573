/*
 * Registers "Q852Host" with a factory whose cells are mostly Null-prefixed. Nine cells, loader
 * among them, are Null-prefixed, and the other five are management interface, console, system,
 * watchdog and platform.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullPlatformAttrSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSwSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/con/Zembal2ConSvc.h"
#include "svc/mgmtif/ChassisMgmtIfSvc.h"
#include "svc/platform/BasePlatformSvc.h"
#include "svc/sys/BootFlagSysSvcs.h"
#include "svc/watchdog/SuperIoWatchdogSvc.h"

// ChassisMgmtIfSvc<4> is one type whose argument is part of the type and fixed at compile time, as
// are all fourteen cells.
HAL_SVC_FTRY(Q852Host,
             NullSfpSvc,           // SFP
             NullZivoSvc,          // packet ASIC
             ChassisMgmtIfSvc<4>,  // management interface
             Zembal2ConSvc,        // console
             NullSensSvc,          // sensors
             ZembalSysSvc,         // system
             VoltraneWatchdogSvc,  // watchdog
             NullSwSvc,            // switch
             NullPciSvc,           // PCI
             BasePlatformSvc,      // platform
             NullAnnunSvc,         // annunciator
             NullLoaderSvc,        // loader
             NullPlatformAttrSvc,  // platform attributes
             NullStoreSvc);        // store
