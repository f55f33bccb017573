/*
 * Lists the services chosen for BL10eHost, one type per slot in the order the trailing comments
 * label. Only four slots get named implementations: the Zilp management interface, the host
 * console, the server platform and its attributes. The other ten take Null services.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSwSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/con/HostConSvc.h"
#include "svc/mgmtif/ZilpMgmtIfSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/ServerPlatformSvc.h"

// The arguments are positional, so moving an entry puts its type into a different slot; each Null
// type used has its header included above.
HAL_SVC_FTRY(BL10eHost,
             NullSfpSvc,             // SFP
             NullZivoSvc,            // packet ASIC
             ZilpMgmtIfSvc,          // management interface
             HostConSvc,             // console
             NullSensSvc,            // sensors
             NullSysSvc,             // system
             NullWatchdogSvc,        // watchdog
             NullSwSvc,              // switch
             NullPciSvc,             // PCI
             ServerPlatformSvc,      // platform
             NullAnnunSvc,           // annunciator
             NullLoaderSvc,          // loader
             ServerPlatformAttrSvc,  // platform attributes
             NullStoreSvc);          // store
