/*
 * Registers "R916Host" with a factory in which only the SFP, packet ASIC and annunciator cells
 * name Null-prefixed classes. Every DoCreate returns a newly allocated object of its cell's class.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/con/PwConSvc.h"
#include "svc/loader/tkv/R916LoaderSvc.h"
#include "svc/mgmtif/ZilpMgmtIfSvc.h"
#include "svc/pci/RSeriesPciSvcs.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/R916PlatformSvc.h"
#include "svc/sensor/board/R916SensSvc.h"
#include "svc/store/NicStoreSvc.h"
#include "svc/sw/rseries/R916SwSvc.h"
#include "svc/sys/PwSysSvc.h"
#include "svc/watchdog/IchWatchdogSvc.h"

// The console, system and platform-attribute cells match R92Host's row. The two rows are still
// separate typedefs in Hal::FtryRows, keyed by their Ids.
HAL_SVC_FTRY(R916Host,
             NullSfpSvc,               // SFP
             NullZivoSvc,              // packet ASIC
             ZilpMgmtIfSvc,            // management interface
             PwConSvc,                 // console
             R916SensSvc<1, 1, 1, 1>,  // sensors
             PwSysSvc,                 // system
             IchWatchdogSvc,           // watchdog
             R916SwSvc,                // switch
             R916PciSvc,               // PCI
             R916PlatformSvc,          // platform
             NullAnnunSvc,             // annunciator
             R916LoaderSvc,            // loader
             PwPlatformAttrSvc,        // platform attributes
             NicStoreSvc);             // store
