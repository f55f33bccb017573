/*
 * Lists the services chosen for K34Host by slot. Eight slots carry implementations: host
 * management interface, U1025 sensors, Jusk host system and platform, Ormkil watchdog, K34 switch,
 * Base9523 PCI and Jusk1025 platform attributes. SFP, packet ASIC, console, annunciator, loader
 * and store stay Null.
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
#include "svc/sw/ormkil/K34SwSvc.h"
#include "svc/sys/JuskHostSysSvc.h"
#include "svc/watchdog/OrmkilWatchdogSvc.h"

// Shares its management interface, system, watchdog and platform types with K55S2721Host, and
// differs in sensors, switch, PCI and platform attributes.
HAL_SVC_FTRY(K34Host,
             NullSfpSvc,               // SFP
             NullZivoSvc,              // packet ASIC
             HostMgmtIfSvc,            // management interface
             NullConSvc,               // console
             U1025SensSvc,             // sensors
             JuskHostSysSvc,           // system
             OrmkilWatchdogSvc,        // watchdog
             K34SwSvc,                 // switch
             Base9523PciSvc,           // PCI
             JuskHostPlatformSvc,      // platform
             NullAnnunSvc,             // annunciator
             NullLoaderSvc,            // loader
             Jusk1025PlatformAttrSvc,  // platform attributes
             NullStoreSvc);            // store
