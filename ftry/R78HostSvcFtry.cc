/*
 * Defines R78HostSvcFtry and registers it as "R78Host". Each DoCreate allocates a new instance of
 * its cell's class, built without arguments. Six cells are Null-prefixed: SFP, packet ASIC,
 * console, annunciator, loader and store.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullConSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/mgmtif/HostMgmtIfSvc.h"
#include "svc/pci/PatternPciSvcs.h"
#include "svc/platform/JuskHostPlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/sensor/host/HostBoardSensImpl.h"
#include "svc/sw/rseries/R78SwSvc.h"
#include "svc/sys/JuskHostSysSvc.h"
#include "svc/watchdog/OrmkilWatchdogSvc.h"

// The sensor, PCI, platform and platform-attribute cells repeat R612Host's. Each unit names its
// classes itself, so a change here does not reach that row.
HAL_SVC_FTRY(R78Host,
             NullSfpSvc,               // SFP
             NullZivoSvc,              // packet ASIC
             HostMgmtIfSvc,            // management interface
             NullConSvc,               // console
             S2707SensSvc,             // sensors
             JuskHostSysSvc,           // system
             OrmkilWatchdogSvc,        // watchdog
             R78SwSvc,                 // switch
             Base1424PciSvc,           // PCI
             JuskHostPlatformSvc,      // platform
             NullAnnunSvc,             // annunciator
             NullLoaderSvc,            // loader
             JuskSccpPlatformAttrSvc,  // platform attributes
             NullStoreSvc);            // store
