#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "RegistryFakes.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "core/DevErr.h"
#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "core/SvcFtry.h"
#include "pfm/PfmDtctTbl.h"
#include "svc/sensor/SensorSvc.h"
#include "svc/sw/SwSvc.h"
#include "svc/sys/SysSvc.h"
#include "svc/watchdog/WatchdogSvc.h"

namespace {

using RegTest::config;

std::vector<std::string> const kCreationOrder = {"sfp",      "zivo",   "con",   "sensor", "sys",
                                                 "watchdog", "sw",     "pci",   "mgmtif", "platform",
                                                 "attrs",    "loader", "store", "annun"};

class Registry : public ::testing::Test {
protected:
    void SetUp() override { RegTest::resetAll(); }
    void TearDown() override { RegTest::resetAll(); }
    HalTest::FixtureRoot root;
};

TEST_F(Registry, InitAllCreatesEveryServiceInOrderOnce) {
    HalSvcs::initAll(RegTest::kTestKey);
    EXPECT_TRUE(HalSvcs::isInitted());
    EXPECT_EQ(kCreationOrder, config().created);
    EXPECT_EQ(1, config().factoriesMade);
    Hal::SwSvc* sw = &HalSvcs::swsvc();

    HalSvcs::initAll(RegTest::kTestKey);
    HalSvcs::initAll("NoSuchKeyHost");  // not even looked at once initialised
    HalSvcs::initAll();
    EXPECT_EQ(kCreationOrder, config().created);
    EXPECT_EQ(1, config().factoriesMade);
    EXPECT_EQ(sw, &HalSvcs::swsvc());
    // A key given to initAll bypasses identification altogether.
    EXPECT_EQ("", HalSvcs::pfmId);
}

TEST_F(Registry, UnknownKeyChangesNothing) {
    try {
        HalSvcs::initAll("NoSuchKeyHost");
        FAIL() << "no error";
    } catch (std::exception const& e) {
        EXPECT_STREQ("Unknown Type", e.what());
    }
    EXPECT_FALSE(HalSvcs::isInitted());
    EXPECT_EQ(0, config().factoriesMade);
    EXPECT_TRUE(config().created.empty());
    EXPECT_EQ(nullptr, ftry.get());
    EXPECT_EQ("", HalSvcs::pfmId);

    // Also when a partial registry exists: its factory and services stay.
    root.write("/PLATFORM", "platform=TEST host=h family=0\n");
    Hal::SysSvc* sys = &HalSvcs::syssvc();
    Hal::SvcFtry* f = ftry.get();
    EXPECT_THROW(HalSvcs::initAll("NoSuchKeyHost"), std::exception);
    EXPECT_EQ(f, ftry.get());
    EXPECT_EQ(sys, &HalSvcs::syssvc());
    EXPECT_FALSE(HalSvcs::isInitted());
}

TEST_F(Registry, AccessorCreatesOnlyItsOwnService) {
    root.write("/PLATFORM", "platform=TEST host=h family=0\n");
    Hal::SensorSvc& sens = HalSvcs::senssvc();
    EXPECT_EQ(std::vector<std::string>{"sensor"}, config().created);
    EXPECT_EQ(1, config().factoriesMade);
    EXPECT_FALSE(HalSvcs::isInitted());
    EXPECT_EQ("TEST", HalSvcs::pfmId);
    EXPECT_EQ(&sens, &HalSvcs::senssvc());
    EXPECT_EQ(std::vector<std::string>{"sensor"}, config().created);

    // A later initAll keeps the identity, makes a fresh factory from the same
    // key and replaces the service created early.
    root.write("/PLATFORM", "platform=K88 host=h family=0\n");
    HalSvcs::initAll();
    EXPECT_TRUE(HalSvcs::isInitted());
    EXPECT_EQ(2, config().factoriesMade);
    EXPECT_EQ(1, config().factoriesLive);
    std::vector<std::string> want = {"sensor"};
    want.insert(want.end(), kCreationOrder.begin(), kCreationOrder.end());
    EXPECT_EQ(want, config().created);
}

TEST_F(Registry, AccessorWithoutFactoryForPlatform) {
    root.write("/PLATFORM", "platform=K92 host=h family=3\n");
    try {
        HalSvcs::swsvc();
        FAIL() << "no error";
    } catch (std::exception const& e) {
        EXPECT_STREQ("Unknown Type", e.what());
    }
    EXPECT_EQ(nullptr, ftry.get());
    // Identification succeeded and is kept.
    EXPECT_EQ("K92", HalSvcs::pfmId);
    EXPECT_EQ(0x01u, HalSvcs::sysType);
}

TEST_F(Registry, IdentificationErrorPassesOutUnchanged) {
    EXPECT_THROW(HalSvcs::initAll(), Hal::CritDevErr);  // no /PLATFORM at all
    EXPECT_THROW(HalSvcs::pcisvc(), Hal::CritDevErr);
    EXPECT_EQ(0, config().factoriesMade);
    EXPECT_FALSE(HalSvcs::isInitted());
}

TEST_F(Registry, WatchdogAccessorSkipsDetection) {
    // "Q612" needs board detection, which cannot succeed here; the watchdog
    // accessor does not ask for it and takes the family's own factory.
    static bool detectorRan;
    detectorRan = false;
    Hal::setPfmDetectorForTest([](std::string const&) -> std::string {
        detectorRan = true;
        return "TEST";
    });
    root.write("/PLATFORM", "platform=Q612 host=h family=0\n");
    // The family's services reach the CMOS.
    Hal::Hw::ScopedSimBackend hw;
    HalSvcs::watchdogsvc(false);
    EXPECT_FALSE(detectorRan);
    EXPECT_EQ("Q612", HalSvcs::pfmId);
    EXPECT_EQ("Q612", HalSvcs::sysId);
    ASSERT_NE(nullptr, ftry.get());
    EXPECT_STREQ("15Q612HostSvcFtry", typeid(*ftry).name());
    // A later initAll keeps that undetected identifier.
    EXPECT_EQ("Q612", HalSvcs::readSystemId(true));
    EXPECT_FALSE(detectorRan);
    RegTest::resetAll();
}

TEST_F(Registry, FailedCreationKeepsEarlierServicesAndRetries) {
    config().failKind = "pci";
    EXPECT_THROW(HalSvcs::initAll(RegTest::kTestKey), std::runtime_error);
    EXPECT_FALSE(HalSvcs::isInitted());
    std::vector<std::string> upToPci(kCreationOrder.begin(), kCreationOrder.begin() + 7);
    EXPECT_EQ(upToPci, config().created);
    Hal::SwSvc* sw = &HalSvcs::swsvc();  // created before the failure, kept
    EXPECT_EQ(upToPci, config().created);

    // An accessor of the failing kind tries again with the same factory.
    EXPECT_THROW(HalSvcs::pcisvc(), std::runtime_error);
    EXPECT_EQ(1, config().factoriesMade);

    config().failKind.clear();
    config().created.clear();
    HalSvcs::initAll(RegTest::kTestKey);
    EXPECT_TRUE(HalSvcs::isInitted());
    EXPECT_EQ(kCreationOrder, config().created);
    EXPECT_NE(sw, &HalSvcs::swsvc());
    EXPECT_EQ(1, config().factoriesLive);
}

TEST_F(Registry, NullServiceIsReturnedNormally) {
    HalSvcs::initAll(RegTest::kTestKey);
    Hal::WatchdogSvc& wd = HalSvcs::watchdogsvc(true);
    EXPECT_THROW(wd.init(), Hal::NoSuchSvcErr);
}

}  // namespace

namespace {

TEST(RegistryExit, LiveRegistryIsTornDownCleanly) {
    // Static destruction runs the factory's destructor first and then every
    // service's; a service that still needed the factory would fault here.
    EXPECT_EXIT(
        {
            RegTest::resetAll();
            HalSvcs::initAll(RegTest::kTestKey);
            std::exit(HalSvcs::isInitted() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
