/*
 * Lists the services chosen for K665Host by slot, and only SFP, packet ASIC and PCI take Null
 * services. Ostravin types serve the management interface, sensors, platform, annunciator, loader
 * and platform attributes. Saskel types serve the system, watchdog and store, alongside the LOP
 * console and K665 switch.
 */
#include "core/NullPciSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/SaskelAnnunSvc.h"
#include "svc/con/LopConSvc.h"
#include "svc/loader/OstravinLoaderSvc.h"
#include "svc/mgmtif/SaskelMgmtIfSvc.h"
#include "svc/platform/OstravinPlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/sensor/lop/LopPfmSensSvc.h"
#include "svc/store/SaskelStoreSvc.h"
#include "svc/sw/ostravin/K665SwSvc.h"
#include "svc/sys/BootFlagSysSvcs.h"
#include "svc/watchdog/IchWatchdogSvc.h"

// Arguments are positional, so each type must sit at the slot its comment names; every type used
// here is reached through the includes above.
HAL_SVC_FTRY(K665Host,
             NullSfpSvc,               // SFP
             NullZivoSvc,              // packet ASIC
             OstravinMgmtIfSvc,        // management interface
             LopConSvc,                // console
             OstravinSensSvc,          // sensors
             SaskelSysSvc,             // system
             SaskelWatchdogSvc,        // watchdog
             K665SwSvc,                // switch
             NullPciSvc,               // PCI
             OstravinPlatformSvc,      // platform
             OstravinAnnunSvc,         // annunciator
             OstravinLoaderSvc,        // loader
             OstravinPlatformAttrSvc,  // platform attributes
             SaskelStoreSvc);          // store
