/*
 * Ties the Y612Host factory name, through HAL_SVC_FTRY, to a set of services with no hardware
 * behind them. SFP, packet ASIC, sensors, system, watchdog, annunciator and loader get null
 * services, and the management interface a mock. The console is the host console. Switch, PCI,
 * platform, platform attributes and store get virtual services.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/con/HostConSvc.h"
#include "svc/mgmtif/MockMgmtIfSvc.h"
#include "svc/pci/ChipsetPciSvcs.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/VirtPlatformSvc.h"
#include "svc/store/VirtStoreSvc.h"
#include "svc/sw/nic/VirtSwSvc.h"

// Each argument after the name fills the slot its trailing comment names, so the argument order is
// what pairs a service with its kind.
HAL_SVC_FTRY(Y612Host,
             NullSfpSvc,           // SFP
             NullZivoSvc,          // packet ASIC
             MockMgmtIfSvc,        // management interface
             HostConSvc,           // console
             NullSensSvc,          // sensors
             NullSysSvc,           // system
             NullWatchdogSvc,      // watchdog
             VirtSwSvc,            // switch
             VirtPciSvc,           // PCI
             VirtPlatformSvc,      // platform
             NullAnnunSvc,         // annunciator
             NullLoaderSvc,        // loader
             VirtPlatformAttrSvc,  // platform attributes
             VirtStoreSvc);        // store
