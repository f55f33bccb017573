#include "RegistryFakes.h"

#include <stdexcept>

#include "core/HalSvcs.h"
#include "core/LogSvc.h"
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
#include "pfm/PfmDtctTbl.h"

namespace RegTest {

char const kTestKey[] = "RegTestHost";

namespace {

Hal::SvcFtry* createFakeFtry() {
    return new FakeFtry;
}

bool const registered =
    Hal::registerSvcFtry(kTestKey, &createFakeFtry) && Hal::registerSvcFtry("TESTHost", &createFakeFtry);

}  // namespace

FakeConfig& config() {
    static FakeConfig cfg;
    return cfg;
}

LogRecorder::LogRecorder() {
    Hal::LogSvc::setCallback(this);
}
LogRecorder::~LogRecorder() {
    Hal::LogSvc::setCallback(nullptr);
}

void LogRecorder::log(Hal::LogLevel level, std::string const& text, char const*, unsigned int, bool) {
    std::string t = text;
    if (!t.empty() && t.back() == '\n') {
        t.pop_back();
    }
    lines.push_back({level, t});
}

bool LogRecorder::has(Hal::LogLevel level, std::string const& text) const {
    for (auto const& l : lines) {
        if (l.level == level && l.text == text) {
            return true;
        }
    }
    return false;
}

int FakePlatformSvc::getCpuDies(std::map<int, Hal::CpuDie>& dies) {
    dies.insert(config().dies.begin(), config().dies.end());
    return static_cast<int>(dies.size());
}

FakeFtry::FakeFtry() {
    if (!registered) {
        throw std::logic_error("test factory keys were already taken");
    }
    ++config().factoriesMade;
    ++config().factoriesLive;
}

FakeFtry::~FakeFtry() {
    --config().factoriesLive;
}

void FakeFtry::record(char const* kind) {
    if (config().failKind == kind) {
        throw std::runtime_error(std::string("cannot create ") + kind);
    }
    config().created.push_back(kind);
}

Hal::SfpSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::SfpSvc>) {
    record("sfp");
    return new Hal::NullSfpSvc;
}
Hal::ZivoSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::ZivoSvc>) {
    record("zivo");
    return new Hal::NullZivoSvc;
}
Hal::MgmtIfSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::MgmtIfSvc>) {
    record("mgmtif");
    return new FakeMgmtIfSvc;
}
Hal::ConSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::ConSvc>) {
    record("con");
    return new Hal::NullConSvc;
}
Hal::SensorSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::SensorSvc>) {
    record("sensor");
    return new Hal::NullSensSvc;
}
Hal::SysSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::SysSvc>) {
    record("sys");
    return new Hal::NullSysSvc;
}
Hal::WatchdogSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::WatchdogSvc>) {
    record("watchdog");
    return config().watchdog ? config().watchdog() : new Hal::NullWatchdogSvc;
}
Hal::SwSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::SwSvc>) {
    record("sw");
    return config().sw ? config().sw() : new Hal::NullSwSvc;
}
Hal::PciSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::PciSvc>) {
    record("pci");
    return new Hal::NullPciSvc;
}
Hal::PlatformSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::PlatformSvc>) {
    record("platform");
    if (config().platformIsNull) {
        return new Hal::NullPlatformSvc;
    }
    return new FakePlatformSvc;
}
Hal::AnnunSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::AnnunSvc>) {
    record("annun");
    return new Hal::NullAnnunSvc;
}
Hal::LoaderSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::LoaderSvc>) {
    record("loader");
    return new Hal::NullLoaderSvc;
}
Hal::PlatformAttrSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::PlatformAttrSvc>) {
    record("attrs");
    return config().attrs ? config().attrs() : new Hal::NullPlatformAttrSvc;
}
Hal::StoreSvc* FakeFtry::DoCreate(Hal::Type2Type<Hal::StoreSvc>) {
    record("store");
    return new Hal::NullStoreSvc;
}

void resetAll() {
    HalSvcs::resetForTest();
    config().reset();
    Hal::setPfmDetectorForTest(nullptr);
}

}  // namespace RegTest
