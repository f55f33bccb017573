// The registry's lookups and what the rows' classes answer where the rows
// differ: the detection stage before and after initAll, the null services,
// the attribute maps, the slot of the Q665 sensors.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FtryKit.h"
#include "NetNs.h"
#include "SimLopSensors.h"
#include "Thrown.h"
#include "core/HalSvcs.h"
#include "core/SvcErr.h"
#include "core/SvcFtry.h"
#include "core/hal_pfm.h"
#include "svc/loader/LoaderSvc.h"
#include "svc/loader/blade/MibrelLoaderSvc.h"
#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sensor/SensorSvc.h"
#include "svc/watchdog/WatchdogSvc.h"

namespace {

using FtryKit::classOf;
using FtryKit::fromKey;
using FtryKit::WatchdogName;
// Keys and values of a platform-attribute list, as attrList() hands them out and as the cases
// below state them.
typedef std::map<std::string, std::string> AttrMap;
// The exception the registry's lookup throws for an id with no creator; its text, "Unknown Type",
// is what the first test expects.
typedef Loki::DefaultFactoryError<std::string, Hal::SvcFtry>::Exception UnknownKey;

// Resetting HalSvcs both before and after each test keeps a factory installed by one test's
// initAll from showing in another test's ftry or isInitted checks.
class FactoryKeys : public ::testing::Test {
protected:
    void SetUp() override { HalSvcs::resetForTest(); }
    void TearDown() override { HalSvcs::resetForTest(); }
};

// The lookup is an exact string match: "q612host" differs from the registered "Q612Host" only in
// case and "Q612Host " only by a trailing space, yet each, like the empty key, must throw and
// leave ftry null and HalSvcs uninitialised.
TEST_F(FactoryKeys, KeysAreWholeAndCaseSensitive) {
    for (const char* key : {"q612host", "Q612", "", "Q612Host ", "Q612ch4Pu3Host"}) {
        SCOPED_TRACE(std::string("'") + key + "'");
        EXPECT_EQ("Unknown Type", HalTest::thrownText<UnknownKey>([key] { HalSvcs::initAll(key); }));
        EXPECT_EQ(nullptr, ftry.get());
        EXPECT_FALSE(HalSvcs::isInitted());
    }
}

// Offered for a key that already has a creator; if the registry ever called it, ADD_FAILURE would
// fail the test.
Hal::SvcFtry* createNothing() {
    ADD_FAILURE() << "the second creator ran";
    return nullptr;
}

TEST_F(FactoryKeys, TheFirstRegistrationWinsAndEveryLookupIsNew) {
    // A second registration of a taken id returns false and leaves the first creator in place,
    // which the class name checked below confirms.
    EXPECT_FALSE(Hal::registerSvcFtry("Q612Host", &createNothing));
    std::unique_ptr<Hal::SvcFtry> a(Hal::createSvcFtry("Q612Host"));
    std::unique_ptr<Hal::SvcFtry> b(Hal::createSvcFtry("Q612Host"));
    EXPECT_EQ("Q612HostSvcFtry", classOf(*a));
    // Each createSvcFtry call builds a fresh factory, and each DoCreate a fresh service, so
    // nothing is cached per key.
    EXPECT_NE(a.get(), b.get());
    std::unique_ptr<Hal::PlatformSvc> p1(a->DoCreate(Hal::Type2Type<Hal::PlatformSvc>()));
    std::unique_ptr<Hal::PlatformSvc> p2(a->DoCreate(Hal::Type2Type<Hal::PlatformSvc>()));
    EXPECT_NE(p1.get(), p2.get());
    // Destroying the factory before using p1 shows that the caller owns what DoCreate returns.
    a.reset();
    // What a factory made outlives it.
    EXPECT_EQ(0u, p1->getChassisSlotId());
}

// The null services of the detection stage throw NoSuchSvcErr whose what() is the signature of the
// called function; Q852Host's platform service answers instead.
TEST_F(FactoryKeys, NullServicesOfTheDetectionStage) {
    bool reboot = false;
    EXPECT_EQ("virtual bool Hal::NullLoaderSvc::update_fw(bool&)",
              HalTest::thrownText<Hal::NoSuchSvcErr>(
                  [&] { fromKey<Hal::LoaderSvc>("Q916Host")->update_fw(reboot); }));
    for (const char* key : {"CaldrixHost", "PendraxHost"}) {
        SCOPED_TRACE(key);
        std::unique_ptr<Hal::PlatformSvc> p = fromKey<Hal::PlatformSvc>(key);
        Hal::PlatformSvc::MacInfo mac;
        Hal::PlatformSvc::PlatformLimit limits;
        EXPECT_THROW(p->getChassisSlotId(), Hal::NoSuchSvcErr);
        EXPECT_THROW(p->getMacInfo(mac), Hal::NoSuchSvcErr);
        EXPECT_THROW(p->getPlatformLimit(limits), Hal::NoSuchSvcErr);
    }
    // Q852Host reports slot 0 and leaves MacInfo as the caller filled it: the prefilled values
    // would show any field the call overwrote.
    std::unique_ptr<Hal::PlatformSvc> q852 = fromKey<Hal::PlatformSvc>("Q852Host");
    EXPECT_EQ(0u, q852->getChassisSlotId());
    Hal::PlatformSvc::MacInfo mac;
    mac.baseMac = {2, 0, 0, 0, 0, 9};
    mac.firstPoolIndex = 3;
    mac.lastPoolIndex = 7;
    mac.macsaPoolSize = 5;
    q852->getMacInfo(mac);
    EXPECT_EQ((std::vector<uint8_t>{2, 0, 0, 0, 0, 9}), mac.baseMac);
    EXPECT_EQ(3u, mac.firstPoolIndex);
    EXPECT_EQ(7u, mac.lastPoolIndex);
    EXPECT_EQ(5u, mac.macsaPoolSize);
}

// The attribute services are plain data: built here, without a board.
TEST_F(FactoryKeys, AttributeMapsOfTheRows) {
    // A bare PlatformAttrSvc whose attrList is its own map, so defaults() fills that map with the
    // base class's default entries, the reference every row is counted against.
    struct Defaults : Hal::PlatformAttrSvc {
        AttrMap m;
        AttrMap& attrList() override { return m; }
    } defaults;
    defaults.defaults(defaults.m);
    struct Case {
        std::vector<const char*> keys;
        AttrMap set;  // checked entries
    } const cases[] = {
        {{"Q916c1Ru2Host", "Q852c1Ru2Host"}, {{"hasTrq", "false"}, {"maxNimboGuests", "4"}}},
        {{"Q612ch4Za1Host", "Q612ch4Ru2Host", "Q612ch5Ru2Host", "Q612ch6Ru2Host"},
         {{"hasTrq", "true"}, {"maxNimboGuests", "0"}}},
        {{"Q274Host", "Q274AHost", "Q274BHost", "Q274P2Host", "Q274P2AHost", "Q274P2BHost", "Q709Host",
          "Q709P2Host"},
         {{"hasTrq", "false"}, {"maxNimboGuests", "6"}, {"secureKeyCapable", "true"}}},
    };
    for (Case const& c : cases) {
        for (const char* key : c.keys) {
            SCOPED_TRACE(key);
            std::unique_ptr<Hal::PlatformAttrSvc> a = fromKey<Hal::PlatformAttrSvc>(key);
            AttrMap& m = a->attrList();
            // The same size as the defaults means the row adds no key of its own; m[e.first] below
            // inserts an empty value for a missing key, so an absent entry fails as "" against the
            // expected text.
            EXPECT_EQ(defaults.m.size(), m.size()) << "a key beside the defaults";
            for (auto const& e : c.set) {
                EXPECT_EQ(e.second, m[e.first]) << e.first;
            }
        }
    }
    // BL10eHost keeps the defaults unchanged, while the keys in the next loop get an empty map.
    EXPECT_EQ(defaults.m, fromKey<Hal::PlatformAttrSvc>("BL10eHost")->attrList());
    for (const char* key : {"Q612Host", "Q916Host", "Q852Host", "CaldrixHost", "PendraxHost"}) {
        EXPECT_TRUE(fromKey<Hal::PlatformAttrSvc>(key)->attrList().empty()) << key;
    }
}

// The BIOS settings a Mibrel loader keeps to itself.
struct MibrelBios : Hal::MibrelLoaderSvc {
    // A member pointer named through this derived class reaches the fields the loader keeps to
    // itself on any MibrelLoaderSvc object, not only on a MibrelBios.
    static std::string const& prefixOf(Hal::MibrelLoaderSvc const& l) {
        return l.*(&MibrelBios::biosImagePrefix);
    }
    static bool autoOf(Hal::MibrelLoaderSvc const& l) { return l.*(&MibrelBios::biosAutoUpdate); }
};

// The prototype (P2) boards get no automatic BIOS update; each unit hands
// its loaders its own BIOS image-name prefix.
TEST_F(FactoryKeys, MibrelLoadersTakeTheirUnitsPrefixAndBiosFlag) {
    // The P2 keys get the P2 loader classes and no automatic BIOS update; the Q274 variants share
    // one prefix, the Q709 keys another.
    struct Case {
        const char* key;
        const char* loader;
        const char* prefix;
        bool autoBios;
    } const cases[] = {
        {"Q274Host", "Hal::Q274LoaderSvc", "mibrel-bios-2796-61-", true},
        {"Q274AHost", "Hal::Q274LoaderSvc", "mibrel-bios-2796-61-", true},
        {"Q274BHost", "Hal::Q274LoaderSvc", "mibrel-bios-2796-61-", true},
        {"Q274P2Host", "Hal::Q274P2LoaderSvc", "mibrel-bios-2796-61-", false},
        {"Q274P2AHost", "Hal::Q274P2LoaderSvc", "mibrel-bios-2796-61-", false},
        {"Q274P2BHost", "Hal::Q274P2LoaderSvc", "mibrel-bios-2796-61-", false},
        {"Q709Host", "Hal::Q709LoaderSvc", "mibrel-bios-6912-61-", true},
        {"Q709P2Host", "Hal::Q709P2LoaderSvc", "mibrel-bios-6912-61-", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        std::unique_ptr<Hal::SvcFtry> f(Hal::createSvcFtry(c.key));
        std::unique_ptr<Hal::LoaderSvc> a(f->DoCreate(Hal::Type2Type<Hal::LoaderSvc>()));
        // A second loader from the same factory, to compare its prefix with the first one's.
        std::unique_ptr<Hal::LoaderSvc> b(f->DoCreate(Hal::Type2Type<Hal::LoaderSvc>()));
        ASSERT_EQ(c.loader, classOf(*a));
        auto& la = dynamic_cast<Hal::MibrelLoaderSvc&>(*a);
        auto& lb = dynamic_cast<Hal::MibrelLoaderSvc&>(*b);
        EXPECT_EQ(c.prefix, MibrelBios::prefixOf(la));
        EXPECT_EQ(c.autoBios, MibrelBios::autoOf(la));
        // Each loader has its own copy.
        EXPECT_EQ(MibrelBios::prefixOf(la), MibrelBios::prefixOf(lb));
        // Equal text at different addresses means each loader holds its own string rather than a
        // shared one.
        EXPECT_NE(&MibrelBios::prefixOf(la), &MibrelBios::prefixOf(lb));
    }
}

// The watchdog functions run before board detection: they take the
// family's own factory, which HalSvcs keeps until initAll replaces it with
// the board's. The armed super-I/O watchdog goes with it, unstopped.
TEST(DetectionStage, WatchdogFunctionsHoldTheFamilysFactoryUntilInitAll) {
    // The chassis-blade bench with CPLD probe 0x00; the scenario returns empty text on success and
    // a description on the first failed check.
    std::string r = FtryKit::onBench(FtryKit::chassisBlade, FtryKit::cpld(0x00), [](FtryKit::Bench& b) {
        // /PLATFORM names Q612, so halWatchdogInit takes the Q612 family factory before any board
        // is detected.
        b.root.write("/PLATFORM", "platform=Q612 host=h family=0\n");
        // The Voltrane chip, its watchdog's registers from 0xA00 (latches).
        b.superIo->setReg(0x20, 0x7C);
        // Device 0x0A's base registers 0x60 and 0x61 give 0x0A00, where the SimPortRegs plugged
        // below keep every write.
        b.superIo->setDeviceReg(0x0A, 0x60, 0x0A);
        b.superIo->setDeviceReg(0x0A, 0x61, 0x00);
        auto regs = std::make_shared<Hal::Hw::SimPortRegs>();
        b.hw.sim().ports().plug(0xA00, 0x100, regs);

        HAL_NS_CHECK(halWatchdogInit() == 0);
        HAL_NS_CHECK(classOf(*ftry) == "Q612HostSvcFtry");
        Hal::WatchdogSvc& wd = HalSvcs::watchdogsvc(false);
        HAL_NS_CHECK(classOf(wd) == "Hal::VoltraneWatchdogSvc");
        HAL_NS_CHECK(WatchdogName::of(wd) == "Voltrane WDT");
        HAL_NS_CHECK(halWatchdogEnable(60) == 0);
        // The 60 passed to halWatchdogEnable lands in the latch at 0xA66, proving the Voltrane
        // service drove the chip.
        HAL_NS_CHECK(regs->value(0xA66) == 60);
        std::vector<Hal::SensorSvc::PwrStatus> pwrs;
        // Before initAll the sensor service comes from the family factory and must throw; an
        // answer ends the scenario with a failure text.
        try {
            HalSvcs::senssvc().getChassisPwr(pwrs);
            return std::string("the detection stage's sensors answered");
        } catch (Hal::NoSuchSvcErr const&) {
        }

        // With the explicit key, initAll replaces the family factory by the board's, and its
        // sensors now report four power entries.
        HalSvcs::initAll("Q612ch4Za1Host");
        HAL_NS_CHECK(HalSvcs::isInitted());
        HAL_NS_CHECK(classOf(*ftry) == "Q612ch4Za1HostSvcFtry");
        HalSvcs::senssvc().getChassisPwr(pwrs);
        HAL_NS_CHECK(pwrs.size() == 4);
        // The chip still counts what it was last given.
        HAL_NS_CHECK(regs->value(0xA66) == 60);
        // The board's factory supplies a null watchdog, whose init throws with its own signature.
        try {
            HalSvcs::watchdogsvc(false).init();
            return std::string("the board's watchdog answered");
        } catch (Hal::NoSuchSvcErr const& e) {
            HAL_NS_CHECK(std::string(e.what()) == "virtual int Hal::NullWatchdogSvc::init()");
        }
        // Once initialised, a further initAll changes nothing.
        HalSvcs::initAll("BL10eHost");
        HAL_NS_CHECK(classOf(*ftry) == "Q612ch4Za1HostSvcFtry");
        return std::string();
    });
    // onBench returns "SKIP:" text when the machine refused the bench; any other non-empty text is
    // a failure.
    if (r.rfind("SKIP:", 0) == 0) {
        GTEST_SKIP() << r;
    }
    EXPECT_EQ("", r);
}

// The Q665 sensors ask the LOP for the blade's slot when they are made and
// put it before the names of the board's own objects.
TEST(UlvarethBlades, SensorObjectsCarryTheSlotTheLopReports) {
    // The LOP blade bench, with the mezzanine PCA the LOP reports for object 45.
    std::string r =
        FtryKit::onBench(FtryKit::lopBlade, FtryKit::mezzPca("PCA-6718-84"), [](FtryKit::Bench& b) {
            HalSim::addAllSensorObjects(*b.lop, FtryKit::kLopSlot);
            std::string out;
            for (const char* key : {"Q665Host", "Q665P2Host"}) {
                std::unique_ptr<Hal::SensorSvc> s = fromKey<Hal::SensorSvc>(key);
                Hal::SensorSvc::SensorDataCollection c;
                // true asks for the board's own objects, which the simulated LOP was given above
                // under kLopSlot.
                s->getSensorData(c, true);  // the board's own objects
                if (c.infos.empty()) {
                    out += std::string(key) + ": no objects\n";
                }
                for (auto const& info : c.infos) {
                    // Each key must begin with the slot prefix "3/"; a key without it, or a
                    // service with no objects, is added to the output so the empty-text
                    // expectation fails naming it.
                    if (std::string(info.key).rfind("3/", 0) != 0) {
                        out += std::string(key) + ": " + info.key + "\n";
                    }
                }
            }
            return out;
        });
    if (r.rfind("SKIP:", 0) == 0) {
        GTEST_SKIP() << r;
    }
    EXPECT_EQ("", r);
}

}  // namespace
