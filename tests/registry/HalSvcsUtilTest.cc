/*
 * Tests HalSvcsUtil's slot-aware name helpers, attribute flags, core count and switch-model
 * lookups against fake platform, attribute and switch services. Each test starts and ends with
 * RegTest::resetAll, and config() then picks a switch model factory, turns fakes on or makes the
 * platform service null. The shared model holds one switch, two trunks that both list 1.2, and one
 * bundle. A broken copy whose swmap and vtrunkmap throw shows which lookups log the error and
 * which rethrow it.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "RegistryFakes.h"
#include "TestFiles.h"
#include "core/HalSvcs.h"
#include "core/HalSvcsUtil.h"
#include "core/SvcErr.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/sw/SwSvc.h"

namespace {

using RegTest::config;

// A small switch model: one switch with two interfaces, two trunks sharing a
// member name, one bundle.
void fillUtilTestModel(HalTest::FakeSwSvc& sw) {
    Hal::Switch one;
    Hal::Intfc a;
    a.name = "1.1";
    a.mtu = 9000;
    Hal::Intfc m;
    m.name = "mgmt";
    one.intfcs = {{"1.1", a}, {"mgmt", m}};
    sw.switches[Hal::SW_NONE] = one;

    Hal::VTrunk t1;
    // Member 1.2 is in both trunks with different numbers (0, 0 in t1 and 7, 8 in t2), so a
    // lookup's result shows which trunk answered.
    t1.members = {{"1.1", 1, 2}, {"1.2", 0, 0}};
    t1.id = 1;
    Hal::VTrunk t2;
    t2.members = {{"2.1", 0, 0}, {"1.2", 7, 8}};
    t2.id = 2;
    // Listing t2 first does not change what the lookup finds first, which goes by sorted name.
    sw.vtrunks = {{"t2", t2}, {"t1", t1}};
    Hal::IfBundle b;
    b.members = {"1.1", "1.2"};
    b.joined = true;
    sw.ifbundles = {{"b1", b}};
}

Hal::SwSvc* newUtilTestModel() {
    auto* sw = new HalTest::FakeSwSvc;
    fillUtilTestModel(*sw);
    return sw;
}

// A switch model that cannot be read at all.
Hal::SwSvc* newBrokenUtilTestModel() {
    auto* sw = new HalTest::FakeSwSvc;
    fillUtilTestModel(*sw);
    // Faults on both maps make every lookup through them throw a std error carrying no model.
    sw->faults.set("swmap", HalTest::Fault::stdError, "no model");
    sw->faults.set("vtrunkmap", HalTest::Fault::stdError, "no model");
    return sw;
}

class RegistryUtil : public ::testing::Test {
protected:
    void SetUp() override {
        RegTest::resetAll();
        // The platform line each test starts from; the K92 case below shows that a platform name
        // without a factory fails with Unknown Type.
        root.write("/PLATFORM", "platform=TEST host=h family=0\n");
    }
    void TearDown() override { RegTest::resetAll(); }
    HalTest::FixtureRoot root;
    RegTest::LogRecorder log;
};

TEST_F(RegistryUtil, SlotQualifiedNames) {
    // Slot 0 leaves names alone. Otherwise addslot prefixes slot/ to any name, even an empty one.
    // addnicslot rewrites only nic and xnic names: nic0.3 at slot 4 becomes nic4/0.3, and xnic1 at
    // slot 12 becomes nic12/c1.
    struct {
        uint16_t slot;
        char const* name;
        char const* addslot;
        char const* addnicslot;
    } const cases[] = {
        {0, "1.1", "1.1", "1.1"},
        {0, "nic1.1", "nic1.1", "nic1.1"},
        {4, "mgmt", "4/mgmt", "mgmt"},
        {4, "nic0.3", "4/nic0.3", "nic4/0.3"},
        {4, "eth0", "4/eth0", "eth0"},
        {3, "1.1", "3/1.1", "1.1"},
        {2, "nic1.1", "2/nic1.1", "nic2/1.1"},
        {12, "xnic1", "12/xnic1", "nic12/c1"},
        {2, "", "2/", ""},
    };
    for (auto const& c : cases) {
        // Reset per case so the slot set next is the only one in effect.
        RegTest::resetAll();
        HalTest::fakePlatform().slot = c.slot;
        EXPECT_EQ(c.addslot, HalSvcsUtil::addslot(c.name)) << c.slot << " " << c.name;
        EXPECT_EQ(c.addnicslot, HalSvcsUtil::addnicslot(c.name)) << c.slot << " " << c.name;
    }
}

TEST_F(RegistryUtil, InterfaceFromNicName) {
    struct {
        char const* nic;
        char const* ifname;
    } const cases[] = {
        {"eth0", ""}, {"nic4/0.3", "0.3"}, {"nic0.3", "0.3"}, {"nic2/1/5", "5"}, {"nic", ""}, {"xnic1", "c1"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.ifname, HalSvcsUtil::getIfnamefromNicname(c.nic)) << c.nic;
    }
    // Putting a slot in keeps the interface part.
    HalTest::fakePlatform().slot = 6;
    EXPECT_EQ("1.1", HalSvcsUtil::getIfnamefromNicname(HalSvcsUtil::addnicslot("nic1.1")));
}

TEST_F(RegistryUtil, SlotNamesNeedAPlatformThatKnowsItsSlot) {
    config().platformIsNull = true;
    // With no platform service the slot is unknown, and both helpers throw rather than act as slot
    // 0.
    EXPECT_THROW(HalSvcsUtil::addslot("1.1"), Hal::NoSuchSvcErr);
    EXPECT_THROW(HalSvcsUtil::addnicslot("nic1.1"), Hal::NoSuchSvcErr);
}

TEST_F(RegistryUtil, AttributeTests) {
    struct {
        std::map<std::string, std::string> attrs;
        // An attribute counts as set when it is present and not exactly false. Empty, 1 and False
        // all count as set; absence does not.
        bool lop, sccp, lumo;
    } const cases[] = {
        {{}, false, false, false},
        {{{"hasLop", "false"}, {"hasSccp", "true"}, {"hasLumo", ""}}, false, true, true},
        {{{"hasLop", "1"}, {"hasSccp", "False"}, {"hasLumo", "false"}}, true, true, false},
    };
    for (auto const& c : cases) {
        RegTest::resetAll();
        config().fakes = true;
        HalTest::fakeAttrs().attrs = c.attrs;
        EXPECT_EQ(c.lop, HalSvcsUtil::hasLop());
        EXPECT_EQ(c.sccp, HalSvcsUtil::hasSccp());
        EXPECT_EQ(c.lumo, HalSvcsUtil::hasLumo());
    }
    // The null attribute service has none.
    RegTest::resetAll();
    EXPECT_FALSE(HalSvcsUtil::hasLop());
}

TEST_F(RegistryUtil, CountCores) {
    RegTest::FakePlatformSvc pfm;
    // No dies gives 0; two dies of four CPUs each give 8.
    EXPECT_EQ(0, HalSvcsUtil::countCores(pfm));
    Hal::CpuDie die;
    die.cpus = {0, 1, 2, 3};
    pfm.dies = {{0, die}, {1, die}};
    EXPECT_EQ(8, HalSvcsUtil::countCores(pfm));
}

TEST_F(RegistryUtil, TrunkAndBundleLookups) {
    HalTest::FakeSwSvc sw;
    fillUtilTestModel(sw);
    Hal::VTrunk trunk;
    trunk.id = 99;
    // A failed lookup leaves the out-parameter as it was, so id 99 survives.
    EXPECT_FALSE(HalSvcsUtil::findVTrunk(sw, "t3", trunk));
    EXPECT_EQ(99, trunk.id);
    EXPECT_TRUE(HalSvcsUtil::findVTrunk(sw, "t2", trunk));
    EXPECT_EQ(2, trunk.id);
    ASSERT_EQ(2u, trunk.members.size());

    Hal::IfBundle bundle;
    // Names match case-sensitively, so B1 misses b1.
    EXPECT_FALSE(HalSvcsUtil::findIfBundle(sw, "B1", bundle));
    EXPECT_FALSE(bundle.joined);
    EXPECT_TRUE(HalSvcsUtil::findIfBundle(sw, "b1", bundle));
    EXPECT_TRUE(bundle.joined);
    EXPECT_EQ(2u, bundle.members.size());

    // A member in two trunks is found in the trunk whose name sorts first.
    Hal::VTrunkMbr mbr;
    EXPECT_TRUE(HalSvcsUtil::findVTrunkMbr(sw, "1.2", mbr));
    EXPECT_EQ("1.2", mbr.name);
    EXPECT_EQ(0, mbr.master);
    EXPECT_TRUE(HalSvcsUtil::findVTrunkMbr(sw, "2.1", mbr));
    EXPECT_EQ("2.1", mbr.name);

    Hal::VTrunkMbr untouched{"keep", 5, 6};
    EXPECT_FALSE(HalSvcsUtil::findVTrunkMbr(sw, "9.9", untouched));
    EXPECT_EQ("keep", untouched.name);
    EXPECT_TRUE(log.lines.empty());

    std::unique_ptr<Hal::SwSvc> broken(newBrokenUtilTestModel());
    // findVTrunkMbr catches the model's exception, logs it and returns false, while findVTrunk
    // lets the exception through.
    EXPECT_FALSE(HalSvcsUtil::findVTrunkMbr(*broken, "1.2", mbr));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "HAL SwSvc (find vmbr) exception: no model"));
    EXPECT_THROW(HalSvcsUtil::findVTrunk(*broken, "t1", trunk), std::runtime_error);
}

TEST_F(RegistryUtil, FindIntfcBySlotQualifiedName) {
    config().sw = newUtilTestModel;
    Hal::Intfc out;
    EXPECT_TRUE(HalSvcsUtil::findIntfc("1.1", out));
    EXPECT_EQ(9000u, out.mtu);

    RegTest::resetAll();
    config().sw = newUtilTestModel;
    HalTest::fakePlatform().slot = 2;
    out = Hal::Intfc();
    // At slot 2 the bare name no longer matches, and the out-parameter keeps a fresh Intfc's MTU
    // of 1500. The slot-qualified 2/1.1 then finds it and gives back the bare name.
    EXPECT_FALSE(HalSvcsUtil::findIntfc("1.1", out));
    EXPECT_EQ(1500u, out.mtu);
    EXPECT_TRUE(HalSvcsUtil::findIntfc("2/1.1", out));
    EXPECT_EQ("1.1", out.name);
}

TEST_F(RegistryUtil, FindIntfcFailuresAreLogged) {
    Hal::Intfc out;
    // The null switch service: not supported.
    EXPECT_FALSE(HalSvcsUtil::findIntfc("1.1", out));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "HAL findIntfc SwSvc not supported"));

    // A platform service that does not know its slot counts the same.
    RegTest::resetAll();
    log.lines.clear();
    config().sw = newUtilTestModel;
    config().platformIsNull = true;
    EXPECT_FALSE(HalSvcsUtil::findIntfc("1.1", out));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "HAL findIntfc SwSvc not supported"));

    RegTest::resetAll();
    log.lines.clear();
    config().sw = newBrokenUtilTestModel;
    EXPECT_FALSE(HalSvcsUtil::findIntfc("1.1", out));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "HAL SwSvc exception: no model"));

    // Even a platform without a factory is only logged.
    RegTest::resetAll();
    log.lines.clear();
    root.write("/PLATFORM", "platform=K92 host=h family=0\n");
    // The missing factory's exception is caught and logged, not thrown to the caller.
    EXPECT_FALSE(HalSvcsUtil::findIntfc("1.1", out));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "HAL SwSvc exception: Unknown Type"));
}

}  // namespace
