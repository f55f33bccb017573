/*
 * Defines and registers the "R92Host" factory. Each service request builds the class named in its
 * slot with new and no arguments. The watchdog, loader, annunciator, SFP and packet ASIC cells are
 * Null-prefixed.
 */
#include "core/NullAnnunSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/con/PwConSvc.h"
#include "svc/mgmtif/ZilpMgmtIfSvc.h"
#include "svc/pci/ChipsetPciSvcs.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/ServerPlatformSvc.h"
#include "svc/sensor/board/Gv867SensSvc.h"
#include "svc/store/Gv867StoreSvc.h"
#include "svc/sw/nic/Gv867SwSvc.h"
#include "svc/sys/PwSysSvc.h"

// The creation function createR92HostSvcFtry has external linkage, so a second unit using the Id
// R92Host would define it twice and fail to link.
HAL_SVC_FTRY(R92Host,
             NullSfpSvc,                // SFP
             NullZivoSvc,               // packet ASIC
             ZilpMgmtIfSvc,             // management interface
             PwConSvc,                  // console
             Gv867SensSvc<2, 2, 1, 1>,  // sensors
             PwSysSvc,                  // system
             NullWatchdogSvc,           // watchdog
             Gv867SwSvc,                // switch
             Gv867PciSvc,               // PCI
             ServerPlatformSvc,         // platform
             NullAnnunSvc,              // annunciator
             NullLoaderSvc,             // loader
             PwPlatformAttrSvc,         // platform attributes
             Gv867StoreSvc);            // store
