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

namespace BladeDtctTest {

namespace {

char const* const kScripted[] = {"Q612ch4Za1Host", "Q612ch4Ru2Host", "Q916c1Ru2Host", "Q852c1Ru2Host",
                                 "Q612Host",       "Q665Host",       "Q274Host",      "Q709Host"};
char const* const kNullLoader[] = {"Q916Host", "Q852Host"};

// Counts itself among the live objects while it exists.
struct Counted {
    Counted() { ++bladeFtry().live; }
    ~Counted() { --bladeFtry().live; }
};

class Store : public Hal::NullStoreSvc, Counted {
public:
    Store() { ++bladeFtry().storesMade; }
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
        rebootNeeded = false;
        if (s.loader == BladeFtryState::Loader::Throw) {
            throw std::runtime_error("firmware update broke off");
        }
        return s.loader == BladeFtryState::Loader::True;
    }
};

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

void drop(char const* key) {
    Hal::SvcFtryTbl::Instance().Unregister(key);
}

}  // namespace

BladeFtryState& bladeFtry() {
    static BladeFtryState state;
    return state;
}

BladeFtries::BladeFtries() {
    bladeFtry() = BladeFtryState();
    for (char const* key : kScripted) {
        drop(key);
        Hal::registerSvcFtry(key, &create<Loader>);
    }
    for (char const* key : kNullLoader) {
        drop(key);
        Hal::registerSvcFtry(key, &create<NullLoader>);
    }
}

BladeFtries::~BladeFtries() {
    for (char const* key : kScripted) {
        drop(key);
    }
    for (char const* key : kNullLoader) {
        drop(key);
    }
}

}  // namespace BladeDtctTest
