#ifndef HAL_TESTS_REGISTRY_REGISTRYFAKES_H
#define HAL_TESTS_REGISTRY_REGISTRYFAKES_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakeMgmtIfSvc.h"
#include "core/LogCallback.h"
#include "core/SvcFtry.h"
#include "dev/pci/CpuDie.h"
#include "svc/mgmtif/MgmtIfSvc.h"
#include "svc/platform/PlatformSvc.h"

namespace RegTest {

// Collects the class-side log lines while it lives.
class LogRecorder : public Hal::LogCallback {
public:
    struct Line {
        Hal::LogLevel level;
        std::string text;
    };
    LogRecorder();
    ~LogRecorder() override;
    void log(Hal::LogLevel level, std::string const& text, char const* file, unsigned int line,
             bool flag) override;
    bool has(Hal::LogLevel level, std::string const& text) const;
    std::vector<Line> lines;
};

// What the fake factory hands out. Reset before every test.
struct FakeConfig {
    // Kinds in the order the factories were asked for them.
    std::vector<std::string> created;
    int factoriesMade = 0;
    int factoriesLive = 0;
    // A kind whose creation throws std::runtime_error("cannot create <kind>").
    std::string failKind;
    // Overrides of the null services; null functions give the null service.
    std::function<Hal::WatchdogSvc*()> watchdog;
    std::function<Hal::SwSvc*()> sw;
    std::function<Hal::PlatformAttrSvc*()> attrs;
    // What the fake platform service reports.
    uint16_t slot = 0;
    bool platformIsNull = false;
    std::map<int, Hal::CpuDie> dies;

    void reset() { *this = FakeConfig(); }
};
FakeConfig& config();

// Registered as "RegTestHost" and "TESTHost" (the "TEST" platform).
extern char const kTestKey[];

class FakePlatformSvc : public Hal::PlatformSvc {
public:
    uint16_t getChassisSlotId() override { return config().slot; }
    int getCpuDies(std::map<int, Hal::CpuDie>& dies) override;
    void getMacInfo(MacInfo&) override {}
    void getPlatformLimit(PlatformLimit&) override {}
};

using FakeMgmtIfSvc = HalTest::FakeMgmtIfSvc;

// Records every creation in config().created and hands out null services
// unless the configuration says otherwise.
class FakeFtry : public Hal::SvcFtry {
public:
    FakeFtry();
    ~FakeFtry() override;
    Hal::SfpSvc* DoCreate(Hal::Type2Type<Hal::SfpSvc>) override;
    Hal::ZivoSvc* DoCreate(Hal::Type2Type<Hal::ZivoSvc>) override;
    Hal::MgmtIfSvc* DoCreate(Hal::Type2Type<Hal::MgmtIfSvc>) override;
    Hal::ConSvc* DoCreate(Hal::Type2Type<Hal::ConSvc>) override;
    Hal::SensorSvc* DoCreate(Hal::Type2Type<Hal::SensorSvc>) override;
    Hal::SysSvc* DoCreate(Hal::Type2Type<Hal::SysSvc>) override;
    Hal::WatchdogSvc* DoCreate(Hal::Type2Type<Hal::WatchdogSvc>) override;
    Hal::SwSvc* DoCreate(Hal::Type2Type<Hal::SwSvc>) override;
    Hal::PciSvc* DoCreate(Hal::Type2Type<Hal::PciSvc>) override;
    Hal::PlatformSvc* DoCreate(Hal::Type2Type<Hal::PlatformSvc>) override;
    Hal::AnnunSvc* DoCreate(Hal::Type2Type<Hal::AnnunSvc>) override;
    Hal::LoaderSvc* DoCreate(Hal::Type2Type<Hal::LoaderSvc>) override;
    Hal::PlatformAttrSvc* DoCreate(Hal::Type2Type<Hal::PlatformAttrSvc>) override;
    Hal::StoreSvc* DoCreate(Hal::Type2Type<Hal::StoreSvc>) override;

private:
    void record(char const* kind);
};

// Puts the registry, the fake configuration and the detector hook back to a
// fresh process's state.
void resetAll();

}  // namespace RegTest

#endif
