/*
 * Lists the services chosen for CaldrixHost, one type per slot in the order the comments mark.
 * Four slots get named implementations: the host management interface and the Caldrix watchdog,
 * annunciator and store. All the other slots take Null services.
 */
#include "core/NullConSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullPlatformAttrSvc.h"
#include "core/NullPlatformSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullSwSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/CaldrixAnnunSvc.h"
#include "svc/mgmtif/HostMgmtIfSvc.h"
#include "svc/store/CaldrixStoreSvc.h"
#include "svc/watchdog/SuperIoWatchdogSvc.h"

// Position decides the slot, so the watchdog must stay seventh, the annunciator eleventh and the
// store last.
HAL_SVC_FTRY(CaldrixHost,
             NullSfpSvc,           // SFP
             NullZivoSvc,          // packet ASIC
             HostMgmtIfSvc,        // management interface
             NullConSvc,           // console
             NullSensSvc,          // sensors
             NullSysSvc,           // system
             CaldrixWatchdogSvc,   // watchdog
             NullSwSvc,            // switch
             NullPciSvc,           // PCI
             NullPlatformSvc,      // platform
             CaldrixAnnunSvc,      // annunciator
             NullLoaderSvc,        // loader
             NullPlatformAttrSvc,  // platform attributes
             CaldrixStoreSvc);     // store
