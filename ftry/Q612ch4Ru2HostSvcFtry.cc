/*
 * Registers "Q612ch4Ru2Host" with a factory whose SFP cell names K657chSfpSvc. Only the packet
 * ASIC and watchdog cells are Null-prefixed. Each request returns a newly allocated object of the
 * cell's class.
 */
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/K657AnnunSvc.h"
#include "svc/con/HostConSvc.h"
#include "svc/loader/blade/BaseQ612ChLoaderSvc.h"
#include "svc/mgmtif/ChassisMgmtIfSvc.h"
#include "svc/pci/BladePciSvcs.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/VoltranePlatformSvc.h"
#include "svc/sensor/blade/BladeSensSvcs.h"
#include "svc/sfp/FixedSfpSvcs.h"
#include "svc/store/VoltraneStoreSvc.h"
#include "svc/sw/blade/Q612ch4Za1SwSvc.h"
#include "svc/sys/BootFlagSysSvcs.h"

// The factory class name is formed by token pasting, so this Id yields Q612ch4Ru2HostSvcFtry and
// createQ612ch4Ru2HostSvcFtry. The Id must therefore be a valid identifier.
HAL_SVC_FTRY(Q612ch4Ru2Host,
             K657chSfpSvc,                // SFP
             NullZivoSvc,                 // packet ASIC
             ChassisMgmtIfSvc<4>,         // management interface
             HostConSvc,                  // console
             Q612Za1SensSvc<8, 8, 4, 2>,  // sensors
             ZembalSysSvc,                // system
             NullWatchdogSvc,             // watchdog
             Q612ch4Za1SwSvc,             // switch
             Q612Za1PciSvc,               // PCI
             VoltranePlatformSvc,         // platform
             K657AnnunSvc,                // annunciator
             BaseQ612ChLoaderSvc,         // loader
             VoltranePlatformAttrSvc,     // platform attributes
             VoltraneStoreSvc);           // store
