/*
 * Binds the name "K76Host" to a fixed set of service classes. The macro call below defines
 * K76HostSvcFtry, createK76HostSvcFtry and a load-time registration under that name. Every service
 * request then allocates a new object of the listed class.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/con/HostConSvc.h"
#include "svc/mgmtif/ZilpMgmtIfSvc.h"
#include "svc/pci/ChipsetPciSvcs.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/ServerPlatformSvc.h"
#include "svc/sw/appliance/K76SwSvc.h"
#include "svc/watchdog/TyanWatchdogSvc.h"

// Cells are positional. A class not derived from its slot's service type fails to compile, because
// make's pointer cannot convert to that DoCreate's return type.
HAL_SVC_FTRY(K76Host,
             NullSfpSvc,             // SFP
             NullZivoSvc,            // packet ASIC
             ZilpMgmtIfSvc,          // management interface
             HostConSvc,             // console
             NullSensSvc,            // sensors
             NullSysSvc,             // system
             TyanWatchdogSvc,        // watchdog
             K76SwSvc,               // switch
             K76PciSvc,              // PCI
             ServerPlatformSvc,      // platform
             NullAnnunSvc,           // annunciator
             NullLoaderSvc,          // loader
             ServerPlatformAttrSvc,  // platform attributes
             NullStoreSvc);          // store
