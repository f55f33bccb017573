/*
 * Registers "R612Host" with a factory in which the system cell is NullSysSvc, and the SFP, packet
 * ASIC, console, annunciator, loader and store cells are Null-prefixed too. Each DoCreate returns
 * a newly allocated object.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullConSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/mgmtif/HostMgmtIfSvc.h"
#include "svc/pci/PatternPciSvcs.h"
#include "svc/platform/JuskHostPlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/sensor/host/HostBoardSensImpl.h"
#include "svc/sw/rseries/R612SwSvc.h"
#include "svc/watchdog/OrmkilWatchdogSvc.h"

// This row differs from R78Host's only in its system and switch cells. The two rows are separate
// types, so changing one leaves the other as it is.
HAL_SVC_FTRY(R612Host,
             NullSfpSvc,               // SFP
             NullZivoSvc,              // packet ASIC
             HostMgmtIfSvc,            // management interface
             NullConSvc,               // console
             S2707SensSvc,             // sensors
             NullSysSvc,               // system
             OrmkilWatchdogSvc,        // watchdog
             R612SwSvc,                // switch
             Base1424PciSvc,           // PCI
             JuskHostPlatformSvc,      // platform
             NullAnnunSvc,             // annunciator
             NullLoaderSvc,            // loader
             JuskSccpPlatformAttrSvc,  // platform attributes
             NullStoreSvc);            // store
