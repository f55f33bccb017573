/*
 * Ties the Y637Host factory name, through HAL_SVC_FTRY, to Nimbo guest services for packet ASIC,
 * watchdog, switch, PCI, platform, platform attributes and store. SFP, sensors, system,
 * annunciator and loader stay null. The management interface is a mock, and the console is the
 * host console.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullSysSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "guest/NimboPciSvc.h"
#include "guest/NimboPlatformSvc.h"
#include "guest/NimboStoreSvc.h"
#include "guest/NimboSwSvc.h"
#include "guest/NimboWatchdogSvc.h"
#include "guest/NimboZivoSvc.h"
#include "svc/con/HostConSvc.h"
#include "svc/mgmtif/MockMgmtIfSvc.h"
#include "svc/platform/PlatformAttrClasses.h"

// The slot order matches Y612Host; only the services placed in the slots differ.
HAL_SVC_FTRY(Y637Host,
             NullSfpSvc,            // SFP
             NimboZivoSvc,          // packet ASIC
             MockMgmtIfSvc,         // management interface
             HostConSvc,            // console
             NullSensSvc,           // sensors
             NullSysSvc,            // system
             NimboWatchdogSvc,      // watchdog
             NimboSwSvc,            // switch
             NimboPciSvc,           // PCI
             NimboPlatformSvc,      // platform
             NullAnnunSvc,          // annunciator
             NullLoaderSvc,         // loader
             NimboPlatformAttrSvc,  // platform attributes
             NimboStoreSvc);        // store
