/*
 * Stands in for the library's blade service factories. Each factory hands out null services, a
 * FakeMgmtIfSvc, a store whose mezzanine record comes from bladeFtry(), and a loader of type L.
 * The factory, its stores and its loaders derive from Counted, so bladeFtry().live stays above
 * zero while any of them exists. Tests set fields of the shared BladeFtryState before a detection
 * and read its counters afterwards.
 */
#include "BladeFtry.h"

#include <stdexcept>

#include "FakeMgmtIfSvc.h"
#include "core/NullAnnunSvc.h"
#include "core/NullConSvc.h"
#include "core/NullLoaderSvc.h"
#include "core/NullPciSvc.h"
#include "core/NullPlatformAttrSvc.h"
#include "core/NullPlatformSvc.h"
#include "core/NullSensSvc.h"
#include "core/NullSfpSvc.h"
#include "core/NullStoreSvc.h"
#include "core/NullSwSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"
#include "core/SvcFtry.h"

// The library's creators, put back when the test factories go.
Hal::SvcFtry* createQ612ch4Za1HostSvcFtry();
Hal::SvcFtry* createQ612ch4Ru2HostSvcFtry();
Hal::SvcFtry* createQ916c1Ru2HostSvcFtry();
Hal::SvcFtry* createQ852c1Ru2HostSvcFtry();
Hal::SvcFtry* createQ612HostSvcFtry();
Hal::SvcFtry* createQ665HostSvcFtry();
Hal::SvcFtry* createQ274HostSvcFtry();
Hal::SvcFtry* createQ709HostSvcFtry();
Hal::SvcFtry* createQ916HostSvcFtry();
Hal::SvcFtry* createQ852HostSvcFtry();

namespace BladeDtctTest {

namespace {

// Counts itself among the live objects while it exists.
struct Counted {
    // The count rises in the constructor and falls in the destructor, so live == 0 means every
    // counted object made so far has been deleted; the other null services are not counted.
    Counted() { ++bladeFtry().live; }
    ~Counted() { --bladeFtry().live; }
};

class Store : public Hal::NullStoreSvc, Counted {
public:
    Store() { ++bladeFtry().storesMade; }
    // The read is counted before the throw decision, so mezzReads includes failed reads. On
    // success the record is marked valid and parsed, with mezzType as board type and mezzVersion
    // as revision.
    void getMezzanineSeeprom(VoltraneSeepromData& record) override {
        BladeFtryState& s = bladeFtry();
        ++s.mezzReads;
        if (s.mezzThrows) {
            throw std::runtime_error("mezzanine SEEPROM unreadable");
        }
        record.valid = 1;
        record.parsed = 1;
        record.boardType = s.mezzType;
        record.revision = s.mezzVersion;
    }
};

class Loader : public Hal::NullLoaderSvc, Counted {
public:
    Loader() { ++bladeFtry().loadersMade; }
    bool update_fw(bool& rebootNeeded) override {
        BladeFtryState& s = bladeFtry();
        ++s.updates;
        // rebootNeeded is false however the call ends. The result is true only for Loader::True,
        // so False and Throw both fail the update, and each still increments updates.
        rebootNeeded = false;
        if (s.loader == BladeFtryState::Loader::Throw) {
            throw std::runtime_error("firmware update broke off");
        }
        return s.loader == BladeFtryState::Loader::True;
    }
};

// Only counts its making; update_fw stays NullLoaderSvc's own, which is what the "Q916Host" and
// "Q852Host" keys get.
class NullLoader : public Hal::NullLoaderSvc, Counted {
public:
    NullLoader() { ++bladeFtry().loadersMade; }
};

// Null services for every kind but the store and the loader.
template <class L>
class Ftry : public Hal::SvcFtry, Counted {
public:
    Ftry() { ++bladeFtry().ftriesMade; }
    Hal::SfpSvc* DoCreate(Hal::Type2Type<Hal::SfpSvc>) override { return new Hal::NullSfpSvc; }
    Hal::ZivoSvc* DoCreate(Hal::Type2Type<Hal::ZivoSvc>) override { return new Hal::NullZivoSvc; }
    Hal::MgmtIfSvc* DoCreate(Hal::Type2Type<Hal::MgmtIfSvc>) override { return new HalTest::FakeMgmtIfSvc; }
    Hal::ConSvc* DoCreate(Hal::Type2Type<Hal::ConSvc>) override { return new Hal::NullConSvc; }
    Hal::SensorSvc* DoCreate(Hal::Type2Type<Hal::SensorSvc>) override { return new Hal::NullSensSvc; }
    Hal::SysSvc* DoCreate(Hal::Type2Type<Hal::SysSvc>) override { return new Hal::NullSysSvc; }
    Hal::WatchdogSvc* DoCreate(Hal::Type2Type<Hal::WatchdogSvc>) override { return new Hal::NullWatchdogSvc; }
    Hal::SwSvc* DoCreate(Hal::Type2Type<Hal::SwSvc>) override { return new Hal::NullSwSvc; }
    Hal::PciSvc* DoCreate(Hal::Type2Type<Hal::PciSvc>) override { return new Hal::NullPciSvc; }
    Hal::PlatformSvc* DoCreate(Hal::Type2Type<Hal::PlatformSvc>) override { return new Hal::NullPlatformSvc; }
    Hal::AnnunSvc* DoCreate(Hal::Type2Type<Hal::AnnunSvc>) override { return new Hal::NullAnnunSvc; }
    // The loader is the only service whose type varies between factories.
    Hal::LoaderSvc* DoCreate(Hal::Type2Type<Hal::LoaderSvc>) override { return new L; }
    Hal::PlatformAttrSvc* DoCreate(Hal::Type2Type<Hal::PlatformAttrSvc>) override {
        return new Hal::NullPlatformAttrSvc;
    }
    Hal::StoreSvc* DoCreate(Hal::Type2Type<Hal::StoreSvc>) override { return new Store; }
};

template <class L>
Hal::SvcFtry* create() {
    return new Ftry<L>;
}

}  // namespace

// A function-local static: one state per process, shared by every factory and test, and reset only
// by assignment.
BladeFtryState& bladeFtry() {
    static BladeFtryState state;
    return state;
}

BladeFtries::BladeFtries()
    : m_takeover({
          {"Q612ch4Za1Host", &create<Loader>, &createQ612ch4Za1HostSvcFtry},
          {"Q612ch4Ru2Host", &create<Loader>, &createQ612ch4Ru2HostSvcFtry},
          {"Q916c1Ru2Host", &create<Loader>, &createQ916c1Ru2HostSvcFtry},
          {"Q852c1Ru2Host", &create<Loader>, &createQ852c1Ru2HostSvcFtry},
          {"Q612Host", &create<Loader>, &createQ612HostSvcFtry},
          {"Q665Host", &create<Loader>, &createQ665HostSvcFtry},
          {"Q274Host", &create<Loader>, &createQ274HostSvcFtry},
          {"Q709Host", &create<Loader>, &createQ709HostSvcFtry},
          {"Q916Host", &create<NullLoader>, &createQ916HostSvcFtry},
          {"Q852Host", &create<NullLoader>, &createQ852HostSvcFtry},
      }) {
    // Runs after m_takeover is built, so counters left by an earlier fixture start again from
    // zero.
    bladeFtry() = BladeFtryState();
}

}  // namespace BladeDtctTest
