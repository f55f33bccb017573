/*
 * Lists the services chosen for K651Host by slot, and all but three carry implementations. The
 * management interface is TKV's. Console, system, platform, annunciator, store and platform
 * attributes are Caldrix types, while sensors, switch, PCI and loader are K651 types. SFP, packet
 * ASIC and watchdog take Null services.
 */
#include "core/NullSfpSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/CaldrixAnnunSvc.h"
#include "svc/con/TKVConSvc.h"
#include "svc/loader/tkv/K651LoaderSvc.h"
#include "svc/mgmtif/TKVMgmtIfSvc.h"
#include "svc/pci/KSeriesPciSvcs.h"
#include "svc/platform/CaldrixPlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/sensor/board/K651SensSvc.h"
#include "svc/store/CaldrixStoreSvc.h"
#include "svc/sw/caldrix/K651SwSvc.h"
#include "svc/sys/ExpanderSysSvc.h"

// Same in shape as K586Host, with K651 types in the sensor, switch, PCI and loader slots and the
// same four sensor template arguments.
HAL_SVC_FTRY(K651Host,
             NullSfpSvc,               // SFP
             NullZivoSvc,              // packet ASIC
             TKVMgmtIfSvc,             // management interface
             CaldrixConSvc,            // console
             K651SensSvc<3, 4, 2, 2>,  // sensors
             CaldrixSysSvc,            // system
             NullWatchdogSvc,          // watchdog
             K651SwSvc,                // switch
             K651PciSvc,               // PCI
             CaldrixPlatformSvc,       // platform
             CaldrixAnnunSvc,          // annunciator
             K651LoaderSvc,            // loader
             CaldrixPlatformAttrSvc,   // platform attributes
             CaldrixStoreSvc);         // store
