#include "StandInFtry.h"

#include <algorithm>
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
#include "core/NullSwSvc.h"
#include "core/NullSysSvc.h"
#include "core/NullWatchdogSvc.h"
#include "core/NullZivoSvc.h"

// The library's creators, put back when the stand-ins go.
Hal::SvcFtry* createCaldrixHostSvcFtry();
Hal::SvcFtry* createPendraxHostSvcFtry();

namespace BoardTest {

namespace {

// Null services for every kind but the store.
class StandInFtry : public Hal::SvcFtry {
public:
    // live counts factories and stores together, so it returns to zero only when both kinds are
    // gone.
    StandInFtry() { ++seeprom().live; }
    ~StandInFtry() override {
        --seeprom().live;
        seeprom().deleted.push_back("ftry");
    }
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
    Hal::LoaderSvc* DoCreate(Hal::Type2Type<Hal::LoaderSvc>) override { return new Hal::NullLoaderSvc; }
    Hal::PlatformAttrSvc* DoCreate(Hal::Type2Type<Hal::PlatformAttrSvc>) override {
        return new Hal::NullPlatformAttrSvc;
    }
    // The only service that is neither null nor fake: its reads come from seeprom().image.
    Hal::StoreSvc* DoCreate(Hal::Type2Type<Hal::StoreSvc>) override { return new StandInStore; }
};

Hal::SvcFtry* createStandInFtry() {
    return new StandInFtry;
}

}  // namespace

SeepromState& seeprom() {
    // A function-local static, built on first use and shared by every factory, store and test in
    // the process.
    static SeepromState state;
    return state;
}

void SeepromState::put(uint32_t offset, std::string const& text) {
    // The caller keeps offset plus the text's size within the 512-byte image.
    std::copy(text.begin(), text.end(), image.begin() + offset);
}

StandInStore::StandInStore() {
    ++seeprom().storesMade;
    ++seeprom().live;
}

StandInStore::~StandInStore() {
    --seeprom().live;
    seeprom().deleted.push_back("store");
}

ssize_t StandInStore::read(Hal::ByteStream& data, uint32_t address, ssize_t length) {
    SeepromState& s = seeprom();
    // Reads are counted from 1 and incremented before the comparison. With failRead 3, the third
    // read throws; with 0, no read ever matches.
    if (++s.reads == s.failRead) {
        throw std::runtime_error("TKV SEEPROM read failure");
    }
    // Serves length bytes starting at address and reports the whole length as read.
    data.assign(s.image.begin() + address, s.image.begin() + address + length);
    return length;
}

void dropFtry(std::string const& key) {
    HalTest::FtryTakeover::drop(key.c_str());
}

StandInFtries::StandInFtries()
    : m_takeover({{"CaldrixHost", &createStandInFtry, &createCaldrixHostSvcFtry},
                  {"PendraxHost", &createStandInFtry, &createPendraxHostSvcFtry}}) {
    // The reset runs in the body, after m_takeover is in place, so every count starts from zero
    // for this object's life.
    seeprom() = SeepromState();
}

}  // namespace BoardTest
