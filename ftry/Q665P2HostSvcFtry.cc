/*
 * Defines Q665P2HostSvcFtry and registers it under "Q665P2Host" through a bool in an unnamed
 * namespace, initialized when this unit loads. Only the SFP cell names a Null-prefixed class.
 */
#include "core/NullSfpSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/UlvarethAnnunSvc.h"
#include "svc/con/UlvarethConSvc.h"
#include "svc/loader/blade/Q665LoaderSvc.h"
#include "svc/mgmtif/SaskelMgmtIfSvc.h"
#include "svc/pci/BladePciSvcs.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/UlvarethPlatformSvc.h"
#include "svc/sensor/lop/LopPfmSensSvc.h"
#include "svc/store/UlvarethStoreSvc.h"
#include "svc/sw/blade/Q665P2SwSvc.h"
#include "svc/sys/BootFlagSysSvcs.h"
#include "svc/watchdog/IchWatchdogSvc.h"
#include "svc/zivo/Zivo20Svc.h"

// Each cell is named alone, without arguments, so every DoCreate runs new on that class and hands
// back the pointer it gets.
HAL_SVC_FTRY(Q665P2Host,
             NullSfpSvc,               // SFP
             Zivo20Svc,                // packet ASIC
             UlvarethMgmtIfSvc,        // management interface
             UlvarethConSvc,           // console
             UlvarethSensSvc,          // sensors
             UlvarethSysSvc,           // system
             UlvarethWatchdogSvc,      // watchdog
             Q665P2SwSvc,              // switch
             Q665PciSvc,               // PCI
             UlvarethPlatformSvc,      // platform
             UlvarethAnnunSvc,         // annunciator
             Q665LoaderSvc,            // loader
             UlvarethPlatformAttrSvc,  // platform attributes
             UlvarethStoreSvc);        // store
