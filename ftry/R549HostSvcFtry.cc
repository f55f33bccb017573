/*
 * Defines R549HostSvcFtry and registers it as "R549Host". Each service request allocates a new
 * object of the class named in its slot. Only the SFP and packet ASIC cells name Null-prefixed
 * classes.
 */
#include "core/NullSfpSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/SaskelAnnunSvc.h"
#include "svc/con/LopConSvc.h"
#include "svc/loader/R549LoaderSvc.h"
#include "svc/mgmtif/SaskelMgmtIfSvc.h"
#include "svc/pci/RSeriesPciSvcs.h"
#include "svc/platform/GalmuthPlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/sensor/lop/LopPfmSensSvc.h"
#include "svc/store/SaskelStoreSvc.h"
#include "svc/sw/nic/GalmuthSwSvc.h"
#include "svc/sys/BootFlagSysSvcs.h"
#include "svc/watchdog/IchWatchdogSvc.h"

// Because make returns the cell's own pointer type, a cell such as GalmuthSensSvc must derive from
// SensorSvc for this line to compile.
HAL_SVC_FTRY(R549Host,
             NullSfpSvc,              // SFP
             NullZivoSvc,             // packet ASIC
             GalmuthMgmtIfSvc,        // management interface
             LopConSvc,               // console
             GalmuthSensSvc,          // sensors
             SaskelSysSvc,            // system
             SaskelWatchdogSvc,       // watchdog
             GalmuthSwSvc,            // switch
             GalmuthPciSvc,           // PCI
             GalmuthPlatformSvc,      // platform
             GalmuthAnnunSvc,         // annunciator
             R549LoaderSvc,           // loader
             GalmuthPlatformAttrSvc,  // platform attributes
             SaskelStoreSvc);         // store
