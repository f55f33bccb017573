/*
 * Defines M728HostSvcFtry and registers it as "M728Host". Each call to one of its DoCreate
 * overrides returns a new instance of that row's cell, so two calls give two separate objects.
 * Only the SFP and packet ASIC cells name Null-prefixed classes.
 */
#include "core/NullSfpSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/M637AnnunSvc.h"
#include "svc/con/TKVConSvc.h"
#include "svc/loader/tkv/M728LoaderSvc.h"
#include "svc/mgmtif/TKVMgmtIfSvc.h"
#include "svc/pci/KSeriesPciSvcs.h"
#include "svc/platform/M637PlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/sensor/board/KivranoSensSvcs.h"
#include "svc/store/M637StoreSvc.h"
#include "svc/sw/caldrix/M363SwSvc.h"
#include "svc/sys/ExpanderSysSvc.h"
#include "svc/watchdog/SuperIoWatchdogSvc.h"

// The watchdog cell is CaldrixWatchdogSvc. Its slot, not its name, decides that it answers the
// watchdog DoCreate.
HAL_SVC_FTRY(M728Host,
             NullSfpSvc,               // SFP
             NullZivoSvc,              // packet ASIC
             TKVMgmtIfSvc,             // management interface
             M637ConSvc,               // console
             M728SensSvc<3, 9, 2, 2>,  // sensors
             M637SysSvc,               // system
             CaldrixWatchdogSvc,       // watchdog
             M363SwSvc,                // switch
             M363PciSvc,               // PCI
             M637PlatformSvc,          // platform
             M637AnnunSvc,             // annunciator
             M728LoaderSvc,            // loader
             M637PlatformAttrSvc,      // platform attributes
             M637StoreSvc);            // store
