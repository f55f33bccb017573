/*
 * Lists the services chosen for K55S2721Host by slot: host management interface, S2721 sensors,
 * Jusk host system and platform, Ormkil watchdog, and K55 switch, PCI and platform attributes.
 * SFP, packet ASIC, console, annunciator, loader and store take Null services.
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
#include "svc/sw/ormkil/K55SwSvc.h"
#include "svc/sys/JuskHostSysSvc.h"
#include "svc/watchdog/OrmkilWatchdogSvc.h"

// Apart from sensors, switch, PCI and platform attributes, this list matches K34Host slot for
// slot.
HAL_SVC_FTRY(K55S2721Host,
             NullSfpSvc,           // SFP
             NullZivoSvc,          // packet ASIC
             HostMgmtIfSvc,        // management interface
             NullConSvc,           // console
             S2721SensSvc,         // sensors
             JuskHostSysSvc,       // system
             OrmkilWatchdogSvc,    // watchdog
             K55SwSvc,             // switch
             K55PciSvc,            // PCI
             JuskHostPlatformSvc,  // platform
             NullAnnunSvc,         // annunciator
             NullLoaderSvc,        // loader
             K55PlatformAttrSvc,   // platform attributes
             NullStoreSvc);        // store
