/*
 * Lists the services chosen for K67Host by slot: a Zilp management interface, the host console,
 * the server platform with its attributes, and a Gv836 switch. The other nine slots take Null
 * services.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/con/HostConSvc.h"
#include "svc/mgmtif/ZilpMgmtIfSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/ServerPlatformSvc.h"
#include "svc/sw/nic/Gv836SwSvc.h"

// Same as BL10eHost in every slot except the switch, which takes Gv836SwSvc here instead of a Null
// service.
HAL_SVC_FTRY(K67Host,
             NullSfpSvc,             // SFP
             NullZivoSvc,            // packet ASIC
             ZilpMgmtIfSvc,          // management interface
             HostConSvc,             // console
             NullSensSvc,            // sensors
             NullSysSvc,             // system
             NullWatchdogSvc,        // watchdog
             Gv836SwSvc,             // switch
             NullPciSvc,             // PCI
             ServerPlatformSvc,      // platform
             NullAnnunSvc,           // annunciator
             NullLoaderSvc,          // loader
             ServerPlatformAttrSvc,  // platform attributes
             NullStoreSvc);          // store
