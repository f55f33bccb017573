/*
 * Defines and registers the factory for "K916Host", whose only state is its type. Each of the
 * fourteen services is built by new, with no arguments, from the class in its cell. Only the SFP,
 * packet ASIC and watchdog cells name Null-prefixed classes.
 */
#include "core/NullSfpSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/CaldrixAnnunSvc.h"
#include "svc/con/TKVConSvc.h"
#include "svc/loader/tkv/K916LoaderSvc.h"
#include "svc/mgmtif/TKVMgmtIfSvc.h"
#include "svc/pci/KSeriesPciSvcs.h"
#include "svc/platform/CaldrixPlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/sensor/board/K916SensSvc.h"
#include "svc/store/CaldrixStoreSvc.h"
#include "svc/sw/caldrix/K916SwSvc.h"
#include "svc/sys/ExpanderSysSvc.h"

// K916SensSvc<3, 7, 2, 2> is built as a plain type. Its arguments are fixed at compile time and
// are never read by this factory.
HAL_SVC_FTRY(K916Host,
             NullSfpSvc,               // SFP
             NullZivoSvc,              // packet ASIC
             TKVMgmtIfSvc,             // management interface
             CaldrixConSvc,            // console
             K916SensSvc<3, 7, 2, 2>,  // sensors
             CaldrixSysSvc,            // system
             NullWatchdogSvc,          // watchdog
             K916SwSvc,                // switch
             K916PciSvc,               // PCI
             CaldrixPlatformSvc,       // platform
             CaldrixAnnunSvc,          // annunciator
             K916LoaderSvc,            // loader
             CaldrixPlatformAttrSvc,   // platform attributes
             CaldrixStoreSvc);         // store
