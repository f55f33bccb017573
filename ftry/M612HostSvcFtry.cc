/*
 * Registers "M612Host" with a factory built by HAL_SVC_FTRY that returns a fresh object on each
 * DoCreate call. Every cell except management interface, switch, PCI, platform and platform
 * attributes names a Null-prefixed class.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullConSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/mgmtif/ZilpMgmtIfSvc.h"
#include "svc/pci/ChipsetPciSvcs.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/ServerPlatformSvc.h"
#include "svc/sw/nic/Gv279SwSvc.h"

// A replacement cell needs its declaring header included above, because the row's typedef names
// each class directly.
HAL_SVC_FTRY(M612Host,
             NullSfpSvc,             // SFP
             NullZivoSvc,            // packet ASIC
             ZilpMgmtIfSvc,          // management interface
             NullConSvc,             // console
             NullSensSvc,            // sensors
             NullSysSvc,             // system
             NullWatchdogSvc,        // watchdog
             Gv279SwSvc,             // switch
             Gv279PciSvc,            // PCI
             ServerPlatformSvc,      // platform
             NullAnnunSvc,           // annunciator
             NullLoaderSvc,          // loader
             ServerPlatformAttrSvc,  // platform attributes
             NullStoreSvc);          // store
