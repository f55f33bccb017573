/*
 * Registers "Q274Host" with a factory whose loader cell is the one built with arguments.
 * BuiltWith<Q274LoaderSvc, kBiosPrefix, true> makes each loader request call new
 * Q274LoaderSvc(kBiosPrefix, true). All other cells are built without arguments.
 */
#include "core/NullSfpSvc.h"
#include "ftry/SvcFtryUnit.h"
#include "svc/annun/K657AnnunSvc.h"
#include "svc/con/MibrelConSvc.h"
#include "svc/loader/blade/Q274LoaderSvc.h"
#include "svc/mgmtif/ChassisMgmtIfSvc.h"
#include "svc/pci/BladePciSvcs.h"
#include "svc/platform/MibrelPlatformSvc.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/sensor/blade/BladeSensSvcs.h"
#include "svc/store/VoltraneStoreSvc.h"
#include "svc/sw/blade/Q274SwSvc.h"
#include "svc/sys/BootFlagSysSvcs.h"
#include "svc/watchdog/IchWatchdogSvc.h"
#include "svc/zivo/Zivo20Svc.h"

// The BIOS image-name prefix of this blade's loader.
namespace {
// A named object is needed because a reference template parameter cannot bind to a string literal.
// Defining it before the macro call means it is initialized before this unit's registration runs.
const std::string kBiosPrefix("mibrel-bios-2796-61-");
}  // namespace

// Zivo20Svc and ChassisMgmtIfSvc<4> sit in the packet ASIC and management interface slots. The
// row's order, not these names, decides which DoCreate builds them.
HAL_SVC_FTRY(Q274Host,
             NullSfpSvc,                                   // SFP
             Zivo20Svc,                                    // packet ASIC
             ChassisMgmtIfSvc<4>,                          // management interface
             MibrelConSvc,                                 // console
             Q274SensSvc<16, 20, 4, 2>,                    // sensors
             UlvarethSysSvc,                               // system
             UlvarethWatchdogSvc,                          // watchdog
             Q274SwSvc,                                    // switch
             Q274PciSvc,                                   // PCI
             MibrelPlatformSvc,                            // platform
             K657AnnunSvc,                                 // annunciator
             BuiltWith<Q274LoaderSvc, kBiosPrefix, true>,  // loader
             MibrelPlatformAttrSvc,                        // platform attributes
             VoltraneStoreSvc);                            // store
