#ifndef HAL_CORE_SVCFTRY_H
#define HAL_CORE_SVCFTRY_H

#include "core/Type2Type.h"

namespace Hal {

class SfpSvc;
class ZivoSvc;
class MgmtIfSvc;
class ConSvc;
class SensorSvc;
class SysSvc;
class WatchdogSvc;
class SwSvc;
class PciSvc;
class PlatformSvc;
class AnnunSvc;
class LoaderSvc;
class PlatformAttrSvc;
class StoreSvc;

// A platform's service factory. Each DoCreate returns a newly allocated
// service of its kind, never null; the caller owns it. Factories hold no
// state, so any number of them may exist, and deleting one leaves the
// services it created alive.
class SvcFtry {
public:
    virtual ~SvcFtry();
    virtual SfpSvc* DoCreate(Type2Type<SfpSvc>) = 0;
    virtual ZivoSvc* DoCreate(Type2Type<ZivoSvc>) = 0;
    virtual MgmtIfSvc* DoCreate(Type2Type<MgmtIfSvc>) = 0;
    virtual ConSvc* DoCreate(Type2Type<ConSvc>) = 0;
    virtual SensorSvc* DoCreate(Type2Type<SensorSvc>) = 0;
    virtual SysSvc* DoCreate(Type2Type<SysSvc>) = 0;
    virtual WatchdogSvc* DoCreate(Type2Type<WatchdogSvc>) = 0;
    virtual SwSvc* DoCreate(Type2Type<SwSvc>) = 0;
    virtual PciSvc* DoCreate(Type2Type<PciSvc>) = 0;
    virtual PlatformSvc* DoCreate(Type2Type<PlatformSvc>) = 0;
    virtual AnnunSvc* DoCreate(Type2Type<AnnunSvc>) = 0;
    virtual LoaderSvc* DoCreate(Type2Type<LoaderSvc>) = 0;
    virtual PlatformAttrSvc* DoCreate(Type2Type<PlatformAttrSvc>) = 0;
    virtual StoreSvc* DoCreate(Type2Type<StoreSvc>) = 0;
};

}  // namespace Hal

#include "core/SvcFtryTbl.h"

#endif
