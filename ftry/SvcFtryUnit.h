#ifndef HAL_FTRY_SVCFTRYUNIT_H
#define HAL_FTRY_SVCFTRYUNIT_H

// The shape every factory unit shares. A unit states its platform's row once,
// as fourteen cells in the order of SvcFtry's operations (SFP, packet ASIC,
// management interface, console, sensors, system, watchdog, switch, PCI,
// platform, annunciator, loader, platform attributes, store):
//
//   HAL_SVC_FTRY(Q612Host,
//                NullSfpSvc, NullZivoSvc, ChassisMgmtIfSvc<4>, ...);
//
// which defines the factory class Q612HostSvcFtry (derived directly from
// Hal::SvcFtry, no data), the exported creation function
// createQ612HostSvcFtry() and the load-time registration under "Q612Host".
// A cell is a service class of namespace Hal, built without arguments, or
// BuiltWith<> naming the fixed arguments it is built with. Every DoCreate
// builds the same class with the same arguments on every call; nothing is
// decided at run time.

#include <string>

#include "core/SvcFtry.h"
#include "svc/annun/AnnunSvc.h"
#include "svc/con/ConSvc.h"
#include "svc/loader/LoaderSvc.h"
#include "svc/mgmtif/MgmtIfSvc.h"
#include "svc/pci/PciSvc.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sensor/SensorSvc.h"
#include "svc/sfp/SfpSvc.h"
#include "svc/store/StoreSvc.h"
#include "svc/sw/SwSvc.h"
#include "svc/sys/SysSvc.h"
#include "svc/watchdog/WatchdogSvc.h"
#include "svc/zivo/ZivoSvc.h"

namespace Hal {

// A cell built as T(text, flag): a loader with the unit's BIOS image-name
// prefix (a file-scope string of the unit, passed by reference) and its
// automatic-BIOS-update flag.
template <class T, const std::string& Text, bool Flag>
struct BuiltWith {};

// How a cell builds its object.
template <class Cell>
struct FtryCell {
    static Cell* make() { return new Cell; }
};

template <class T, const std::string& Text, bool Flag>
struct FtryCell<BuiltWith<T, Text, Flag>> {
    static T* make() { return new T(Text, Flag); }
};

// A factory's row, in the order of SvcFtry's operations.
template <class Sfp, class Zivo, class MgmtIf, class Con, class Sens, class Sys, class Watchdog, class Sw,
          class Pci, class Platform, class Annun, class Loader, class PlatformAttr, class Store>
struct SvcFtryRow {
    typedef FtryCell<Sfp> SfpCell;
    typedef FtryCell<Zivo> ZivoCell;
    typedef FtryCell<MgmtIf> MgmtIfCell;
    typedef FtryCell<Con> ConCell;
    typedef FtryCell<Sens> SensCell;
    typedef FtryCell<Sys> SysCell;
    typedef FtryCell<Watchdog> WatchdogCell;
    typedef FtryCell<Sw> SwCell;
    typedef FtryCell<Pci> PciCell;
    typedef FtryCell<Platform> PlatformCell;
    typedef FtryCell<Annun> AnnunCell;
    typedef FtryCell<Loader> LoaderCell;
    typedef FtryCell<PlatformAttr> PlatformAttrCell;
    typedef FtryCell<Store> StoreCell;
};

}  // namespace Hal

// The factory class of `Id` ("Q612Host": Q612HostSvcFtry), its creation
// function and its registration; the variadic part is the row's fourteen
// cells, read in namespace Hal.
#define HAL_SVC_FTRY(Id, ...)                                                                                  \
    namespace Hal {                                                                                            \
    namespace FtryRows {                                                                                       \
    typedef SvcFtryRow<__VA_ARGS__> Id;                                                                        \
    }                                                                                                          \
    }                                                                                                          \
    class Id##SvcFtry : public Hal::SvcFtry {                                                                  \
        typedef Hal::FtryRows::Id Row;                                                                         \
                                                                                                               \
    public:                                                                                                    \
        Hal::SfpSvc* DoCreate(Hal::Type2Type<Hal::SfpSvc>) override { return Row::SfpCell::make(); }           \
        Hal::ZivoSvc* DoCreate(Hal::Type2Type<Hal::ZivoSvc>) override { return Row::ZivoCell::make(); }        \
        Hal::MgmtIfSvc* DoCreate(Hal::Type2Type<Hal::MgmtIfSvc>) override { return Row::MgmtIfCell::make(); }  \
        Hal::ConSvc* DoCreate(Hal::Type2Type<Hal::ConSvc>) override { return Row::ConCell::make(); }           \
        Hal::SensorSvc* DoCreate(Hal::Type2Type<Hal::SensorSvc>) override { return Row::SensCell::make(); }    \
        Hal::SysSvc* DoCreate(Hal::Type2Type<Hal::SysSvc>) override { return Row::SysCell::make(); }           \
        Hal::WatchdogSvc* DoCreate(Hal::Type2Type<Hal::WatchdogSvc>) override {                                \
            return Row::WatchdogCell::make();                                                                  \
        }                                                                                                      \
        Hal::SwSvc* DoCreate(Hal::Type2Type<Hal::SwSvc>) override { return Row::SwCell::make(); }              \
        Hal::PciSvc* DoCreate(Hal::Type2Type<Hal::PciSvc>) override { return Row::PciCell::make(); }           \
        Hal::PlatformSvc* DoCreate(Hal::Type2Type<Hal::PlatformSvc>) override {                                \
            return Row::PlatformCell::make();                                                                  \
        }                                                                                                      \
        Hal::AnnunSvc* DoCreate(Hal::Type2Type<Hal::AnnunSvc>) override { return Row::AnnunCell::make(); }     \
        Hal::LoaderSvc* DoCreate(Hal::Type2Type<Hal::LoaderSvc>) override { return Row::LoaderCell::make(); }  \
        Hal::PlatformAttrSvc* DoCreate(Hal::Type2Type<Hal::PlatformAttrSvc>) override {                        \
            return Row::PlatformAttrCell::make();                                                              \
        }                                                                                                      \
        Hal::StoreSvc* DoCreate(Hal::Type2Type<Hal::StoreSvc>) override { return Row::StoreCell::make(); }     \
    };                                                                                                         \
    Hal::SvcFtry* create##Id##SvcFtry();                                                                       \
    Hal::SvcFtry* create##Id##SvcFtry() {                                                                      \
        return new Id##SvcFtry;                                                                                \
    }                                                                                                          \
    namespace {                                                                                                \
    bool const registered##Id = Hal::registerSvcFtry(#Id, &create##Id##SvcFtry);                              \
    }                                                                                                          \
    static_assert(true, "")

#endif
