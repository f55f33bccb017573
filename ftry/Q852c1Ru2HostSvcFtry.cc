/*
 * Defines and registers the "Q852c1Ru2Host" factory. On each DoCreate it allocates a new instance
 * of the class in the matching slot. Only the SFP, packet ASIC and watchdog cells name
 * Null-prefixed classes.
 */
#include "core/NullSfpSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/K657AnnunSvc.h"
#include "svc/con/Zembal2ConSvc.h"
#include "svc/loader/blade/Q852c1Ru2LoaderSvc.h"
#include "svc/mgmtif/ChassisMgmtIfSvc.h"
#include "svc/pci/BladePciSvcs.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/Zembal2PlatformSvc.h"
#include "svc/sensor/blade/BladeSensSvcs.h"
#include "svc/store/VoltraneStoreSvc.h"
#include "svc/sw/blade/Q916c1Ru2SwSvc.h"
#include "svc/sys/BootFlagSysSvcs.h"

// Only the slot decides which service a class serves. The compiler checks just that each class's
// pointer converts to its slot's service type.
HAL_SVC_FTRY(Q852c1Ru2Host,
             NullSfpSvc,                    // SFP
             NullZivoSvc,                   // packet ASIC
             ChassisMgmtIfSvc<4>,           // management interface
             Zembal2ConSvc,                 // console
             Q852c1Ru2SensSvc<8, 8, 4, 2>,  // sensors
             ZembalSysSvc,                  // system
             NullWatchdogSvc,               // watchdog
             Q916c1Ru2SwSvc,                // switch
             Q916Ru2PciSvc,                 // PCI
             Zembal2PlatformSvc,            // platform
             K657AnnunSvc,                  // annunciator
             Q852c1Ru2LoaderSvc,            // loader
             Zembal2PlatformAttrSvc,        // platform attributes
             VoltraneStoreSvc);             // store
