/*
 * Checks the process-wide table that maps a host key string to a function that creates a service
 * factory. A creator is registered during static initialisation through kRegistered. The tests
 * then create factories by key and check that a second registration under the same key is refused.
 * They also check that unknown keys throw without building anything. liveFactories counts TestFtry
 * objects constructed and not yet destroyed, so each check can see how many factories a call
 * really made.
 */
#include <gtest/gtest.h>

#include <exception>
#include <memory>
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

namespace {

// Minimal SysSvc for the factory to return: the boot flag setters ignore their argument and the
// getters report false.
class TestSysSvc : public Hal::SysSvc {
public:
    void setNetBoot(bool) override {}
    bool isNetBootSet() override { return false; }
    void setQuietBoot(bool) override {}
    bool isQuietBootSet() override { return false; }
};

// Raised by each TestFtry constructor and lowered by its destructor; OtherFtry objects count too,
// since they derive from TestFtry.
int liveFactories = 0;

// A factory that offers one kind; the rest are not exercised here.
class TestFtry : public Hal::SvcFtry {
public:
    TestFtry() { ++liveFactories; }
    ~TestFtry() override { --liveFactories; }
    Hal::SfpSvc* DoCreate(Hal::Type2Type<Hal::SfpSvc>) override { return nullptr; }
    Hal::ZivoSvc* DoCreate(Hal::Type2Type<Hal::ZivoSvc>) override { return nullptr; }
    Hal::MgmtIfSvc* DoCreate(Hal::Type2Type<Hal::MgmtIfSvc>) override { return nullptr; }
    Hal::ConSvc* DoCreate(Hal::Type2Type<Hal::ConSvc>) override { return nullptr; }
    Hal::SensorSvc* DoCreate(Hal::Type2Type<Hal::SensorSvc>) override { return nullptr; }
    Hal::SysSvc* DoCreate(Hal::Type2Type<Hal::SysSvc>) override { return new TestSysSvc; }
    Hal::WatchdogSvc* DoCreate(Hal::Type2Type<Hal::WatchdogSvc>) override { return nullptr; }
    Hal::SwSvc* DoCreate(Hal::Type2Type<Hal::SwSvc>) override { return nullptr; }
    Hal::PciSvc* DoCreate(Hal::Type2Type<Hal::PciSvc>) override { return nullptr; }
    Hal::PlatformSvc* DoCreate(Hal::Type2Type<Hal::PlatformSvc>) override { return nullptr; }
    Hal::AnnunSvc* DoCreate(Hal::Type2Type<Hal::AnnunSvc>) override { return nullptr; }
    Hal::LoaderSvc* DoCreate(Hal::Type2Type<Hal::LoaderSvc>) override { return nullptr; }
    Hal::PlatformAttrSvc* DoCreate(Hal::Type2Type<Hal::PlatformAttrSvc>) override { return nullptr; }
    Hal::StoreSvc* DoCreate(Hal::Type2Type<Hal::StoreSvc>) override { return nullptr; }
};

// Derived only so that a factory built by createOtherFtry can be told apart with dynamic_cast.
class OtherFtry : public TestFtry {};

Hal::SvcFtry* createTestFtry() {
    return new TestFtry;
}
Hal::SvcFtry* createOtherFtry() {
    return new OtherFtry;
}

// Registered while the test program loads, as the platform factories are.
const bool kRegistered = Hal::registerSvcFtry("SvcIfTestHost", createTestFtry);

TEST(SvcFtryTable, CreatesByKeyAndFirstRegistrationWins) {
    EXPECT_TRUE(kRegistered);
    // Same key with a different creator: the call returns false, and the cast check below shows
    // the table still holds createTestFtry.
    EXPECT_FALSE(Hal::registerSvcFtry("SvcIfTestHost", createOtherFtry));

    std::unique_ptr<Hal::SvcFtry> a(Hal::createSvcFtry("SvcIfTestHost"));
    std::unique_ptr<Hal::SvcFtry> b(Hal::createSvcFtry("SvcIfTestHost"));
    ASSERT_NE(a, nullptr);
    // Each lookup calls the creator again, so two calls give two distinct objects and the counter
    // reaches exactly 2; registering built none.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(dynamic_cast<OtherFtry*>(a.get()), nullptr);
    EXPECT_EQ(liveFactories, 2);

    std::unique_ptr<Hal::SysSvc> sys(a->DoCreate(Hal::Type2Type<Hal::SysSvc>()));
    // Destroying the factory first shows that the SysSvc it created is a separate object, owned
    // only by sys.
    a.reset();
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->readGpio(3), 0);  // the service outlives its factory
}

TEST(SvcFtryTable, UnknownKeysRaiseUnknownType) {
    // Near misses by letter case, prefix, emptiness and a trailing space all fail, so matching is
    // exact.
    for (const char* key : {"svciftesthost", "SvcIfTest", "", "SvcIfTestHost "}) {
        SCOPED_TRACE(key);
        int before = liveFactories;
        try {
            // delete keeps the counter balanced should the call wrongly return a factory.
            delete Hal::createSvcFtry(key);
            ADD_FAILURE() << "no error";
        } catch (Hal::SvcFtryTbl::ObjectType::Exception const& e) {
            EXPECT_STREQ(e.what(), "Unknown Type");
        }
        // Unchanged count: a failed lookup leaves no factory constructed.
        EXPECT_EQ(liveFactories, before);
    }
    // Callers that do not know Loki catch the standard exception.
    EXPECT_THROW(Hal::createSvcFtry("NoSuchHost"), std::exception);
}

}  // namespace
