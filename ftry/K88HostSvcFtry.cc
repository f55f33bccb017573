/*
 * Registers "K88Host" with a factory whose fourteen DoCreate overrides each return a newly
 * allocated instance of the class in the matching cell. Each class is picked at compile time, with
 * no choice made at run time.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/con/K88ConSvc.h"
#include "svc/mgmtif/ZilpMgmtIfSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/ServerPlatformSvc.h"
#include "svc/sensor/host/K88SensSvc.h"
#include "svc/store/NicStoreSvc.h"
#include "svc/sw/nic/K88SwSvc.h"
#include "svc/sys/BootFlagSysSvcs.h"

// The sensor cell's template arguments are part of its type, so changing them selects another
// instantiation of K88SensSvc. The names resolve in namespace Hal because the row typedef is
// declared there.
HAL_SVC_FTRY(K88Host,
             NullSfpSvc,              // SFP
             NullZivoSvc,             // packet ASIC
             ZilpMgmtIfSvc,           // management interface
             K88ConSvc,               // console
             K88SensSvc<2, 1, 2, 2>,  // sensors
             K88SysSvc,               // system
             NullWatchdogSvc,         // watchdog
             K88SwSvc,                // switch
             NullPciSvc,              // PCI
             ServerPlatformSvc,       // platform
             NullAnnunSvc,            // annunciator
             NullLoaderSvc,           // loader
             K45PlatformAttrSvc,      // platform attributes
             NicStoreSvc);            // store
