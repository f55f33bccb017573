/*
 * Lists the services chosen for K586Host by slot, and all but three carry implementations. The
 * management interface is TKV's. Console, system, platform, annunciator, store and platform
 * attributes are Caldrix types, while sensors, switch, PCI and loader are K586 types. SFP, packet
 * ASIC and watchdog take Null services.
 */
#include "core/NullSfpSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/CaldrixAnnunSvc.h"
#include "svc/con/TKVConSvc.h"
#include "svc/loader/tkv/K586LoaderSvc.h"
#include "svc/mgmtif/TKVMgmtIfSvc.h"
#include "svc/pci/KSeriesPciSvcs.h"
#include "svc/platform/CaldrixPlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/sensor/board/K586SensSvc.h"
#include "svc/store/CaldrixStoreSvc.h"
#include "svc/sw/caldrix/K586SwSvc.h"
#include "svc/sys/ExpanderSysSvc.h"

// The sensor type's four template arguments match K651Host's, and the two lists differ only in
// their K586 and K651 types.
HAL_SVC_FTRY(K586Host,
             NullSfpSvc,               // SFP
             NullZivoSvc,              // packet ASIC
             TKVMgmtIfSvc,             // management interface
             CaldrixConSvc,            // console
             K586SensSvc<3, 4, 2, 2>,  // sensors
             CaldrixSysSvc,            // system
             NullWatchdogSvc,          // watchdog
             K586SwSvc,                // switch
             K586PciSvc,               // PCI
             CaldrixPlatformSvc,       // platform
             CaldrixAnnunSvc,          // annunciator
             K586LoaderSvc,            // loader
             CaldrixPlatformAttrSvc,   // platform attributes
             CaldrixStoreSvc);         // store
