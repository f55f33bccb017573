/*
 * Registers "R42Host" with a factory whose fourteen DoCreate overrides each build, with new and no
 * arguments, the class in the matching cell. The console, annunciator, loader, SFP, packet ASIC
 * and store cells are Null-prefixed.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullConSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/mgmtif/HostMgmtIfSvc.h"
#include "svc/pci/RSeriesPciSvcs.h"
#include "svc/platform/JuskHostPlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/sensor/host/S5112SensSvc.h"
#include "svc/sw/rseries/R42SwSvc.h"
#include "svc/sys/JuskHostSysSvc.h"
#include "svc/watchdog/OrmkilWatchdogSvc.h"

// S5112SensSvc takes no template arguments here, unlike the bracketed sensor cells of other rows.
// Either form is one complete type.
HAL_SVC_FTRY(R42Host,
             NullSfpSvc,                 // SFP
             NullZivoSvc,                // packet ASIC
             HostMgmtIfSvc,              // management interface
             NullConSvc,                 // console
             S5112SensSvc,               // sensors
             JuskHostSysSvc,             // system
             OrmkilWatchdogSvc,          // watchdog
             R42SwSvc,                   // switch
             R42PciSvc,                  // PCI
             JuskHostPlatformSvc,        // platform
             NullAnnunSvc,               // annunciator
             NullLoaderSvc,              // loader
             JuskNoZivoPlatformAttrSvc,  // platform attributes
             NullStoreSvc);              // store
