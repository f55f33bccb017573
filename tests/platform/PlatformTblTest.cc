/*
 * Checks the platform service table and the attribute class table against the classes they name.
 * The first test builds every service row inside an isolated run with simulated hardware, clock
 * and daemons. For each row it checks the dynamic class, limits, MAC offsets, BIOS revision and
 * build rules and the startup log, stopping at the first failing row and returning its message.
 * The other tests build every attribute class row and check its key count, then check that
 * attribute rows have unique names, known bases and well-formed settings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "FirmwareImage.h"
#include "PlatformFixture.h"
#include "SimCanDaemon.h"
#include "SimChassisCan.h"
#include "SimLopDaemon.h"
#include "base/HwBackend.h"
#include "base/TimeSource.h"
#include "core/DevErr.h"
#include "core/SvcErr.h"
#include "svc/platform/PlatformAttrClasses.h"
#include "svc/platform/PlatformBiosRules.h"
#include "svc/platform/PlatformTbl.h"

namespace {

using namespace Hal;

// Whether the dynamic type of `obj` is the class `name` of namespace Hal.
template <class T>
bool isClass(T& obj, const char* name) {
    std::string mangled = typeid(obj).name();
    // Matches the Itanium C++ ABI mangling that GCC and Clang return from typeid: VirtPlatformSvc,
    // 15 letters, gives N3Hal15VirtPlatformSvcE.
    return mangled == "N3Hal" + std::to_string(std::strlen(name)) + name + "E";
}

// Compares the four fields that a row's limits hold.
bool sameLimits(const PlatformSvc::PlatformLimit& a, const PlatformSvc::PlatformLimit& b) {
    return a.maxVlans == b.maxVlans && a.maxTrunks == b.maxTrunks && a.maxStaticL2s == b.maxStaticL2s &&
           a.auxLimit == b.auxLimit;
}

// Every row on the simulated appliance: a chassis file, a CPU list, a
// private network with eth0, simulated ports and a chassis behind the CAN
// daemon for the blades.
TEST(PlatformTbl, EveryClassConstructsAndAnswersItsRow) {
    // The body returns an empty string when every check passes, or text naming the failed check
    // and row.
    HAL_RUN_ISOLATED(
        []() -> std::string {
            // A non-empty result says why eth0 could not be set up and ends the run before any row
            // is built.
            std::string why = PlatformTest::linkWithMac("eth0", "peer0", "02:00:00:00:00:10");
            if (!why.empty()) {
                return why;
            }
            HalTest::FixtureRoot root;
            root.write("/CHASSIS", PlatformTest::kFullChassis);
            root.write("/proc/cpuinfo", PlatformTest::kCpuInfo);
            // Where the daemon clients bind.
            std::filesystem::create_directories(root.file("/var/run"));
            // The bus of the boards whose services open their CPLD.
            Hal::Hw::ScopedSimBackend hw;
            root.write("/dev/i2c-0", "");
            hw.sim().i2cBus(root.file("/dev/i2c-0"));
            // The CPLD boards' retries sleep on it.
            Hal::Time::ScopedFakeSource clock;
            // The CAN daemon and chassis of the blades.
            HalSim::SimCanDaemon daemon;
            HAL_NS_CHECK(daemon.start());
            HalSim::SimChassisCan chassis(daemon);
            // A lights-out processor that answers every object with zeros.
            HalSim::SimLopDaemon lopd;
            lopd.setDefaultAnswer({0, 0, std::vector<uint8_t>(10, 0)});
            HAL_NS_CHECK(lopd.start());
            // Physical memory with neither a BIOS revision nor SMBIOS.
            HalTest::PhysMemImage mem(root.file("/dev/mem"));
            std::set<std::string> names;
            for (size_t i = 0; i < kPlatformSvcRowCount; ++i) {
                const PlatformSvcRow& row = kPlatformSvcRows[i];
                std::string at = std::string(" (row ") + row.svcClass + ")";
                // Each class may appear in only one row.
                if (!names.insert(row.svcClass).second) {
                    return "duplicate class" + at;
                }
                std::unique_ptr<PlatformSvc> svc(row.make());
                // The row's maker must build exactly the class the row names, not a base or a
                // neighbour.
                if (!isClass(*svc, row.svcClass)) {
                    return std::string("maker is not ") + row.svcClass + at;
                }
                PlatformSvc::PlatformLimit limits;
                // A row either answers limits equal to its own or refuses them with NoSuchSvcErr,
                // as its limitsRefused flag says; any other outcome fails.
                try {
                    svc->getPlatformLimit(limits);
                    if (row.limitsRefused || !sameLimits(limits, row.limits)) {
                        return "limits" + at;
                    }
                } catch (NoSuchSvcErr&) {
                    if (!row.limitsRefused) {
                        return "limits refused" + at;
                    }
                }
                // Both the initial and the current MAC offset must equal the row's value on a
                // fresh service.
                if (svc->initMacOffset() != row.macOffset || svc->currentMacOffset() != row.macOffset) {
                    return "MAC offsets" + at;
                }
                // The BIOS column: the default leaves the text, rules 1 to 4
                // find no revision, rules 5 and 6 no SMBIOS entry point.
                BiosRuleRow bios = findBiosRule(row.svcClass);
                std::string rev = "as passed";
                try {
                    svc->getBiosRev(rev);
                    // For example, revRule 0 leaves the text as passed, 3 gives Unavailable, and 5
                    // or 6 give an empty string; only rule 5 may throw instead.
                    std::string want = bios.revRule == 0 ? "as passed" : bios.revRule <= 4 ? "Unavailable" : "";
                    if (rev != want) {
                        return "BIOS revision " + rev + at;
                    }
                } catch (DevErr&) {
                    if (bios.revRule != 5) {
                        return "BIOS revision refused" + at;
                    }
                }
                try {
                    // The build must read as 0 from this memory, and only rule-6 rows may throw
                    // instead.
                    if (svc->getBiosBuild() != 0) {
                        return "BIOS build" + at;
                    }
                } catch (DevErr&) {
                    if (bios.buildRule != 6) {
                        return "BIOS build refused" + at;
                    }
                }
                try {
                    svc->logStartupInfo();
                } catch (DevErr& e) {
                    // The counter walk needs the build, which rule 6 reads
                    // from SMBIOS; this memory has none.
                    if (bios.buildRule != 6) {
                        return std::string("startup log: ") + e.what() + at;
                    }
                } catch (std::exception& e) {
                    return std::string("startup log: ") + e.what() + at;
                }
            }
            // The lookup returns the row's own address, here the sixth row, and null for an
            // unknown class.
            HAL_NS_CHECK(findPlatformSvcRow("VirtPlatformSvc") == &kPlatformSvcRows[5]);
            HAL_NS_CHECK(findPlatformSvcRow("Nope") == nullptr);
            return std::string();
        },
        true);
}

// Plain-function maker, so it fits the map's function pointer type.
template <class T>
PlatformAttrSvc* makeAttrs() {
    return new T;
}

// Every attribute class of the rows holds the defaults' keys and its own.
TEST(PlatformTbl, EveryAttributeClassFillsItsMap) {
    HalTest::FixtureRoot root;
    root.write("/proc/cpuinfo", PlatformTest::kCpuInfo);
    // Makers keyed by class name; these are the only way this test builds a row's class.
    const std::map<std::string, PlatformAttrSvc* (*)()> makers = {
        {"VoltranePlatformAttrSvc", makeAttrs<VoltranePlatformAttrSvc>},
        {"MibrelPlatformAttrSvc", makeAttrs<MibrelPlatformAttrSvc>},
        {"Zembal2PlatformAttrSvc", makeAttrs<Zembal2PlatformAttrSvc>},
        {"UlvarethPlatformAttrSvc", makeAttrs<UlvarethPlatformAttrSvc>},
        {"JuskSccpPlatformAttrSvc", makeAttrs<JuskSccpPlatformAttrSvc>},
        {"JuskHeskPlatformAttrSvc", makeAttrs<JuskHeskPlatformAttrSvc>},
        {"Jusk1025PlatformAttrSvc", makeAttrs<Jusk1025PlatformAttrSvc>},
        {"JuskNoZivoPlatformAttrSvc", makeAttrs<JuskNoZivoPlatformAttrSvc>},
        {"K55PlatformAttrSvc", makeAttrs<K55PlatformAttrSvc>},
        {"PendrPlatformAttrSvc", makeAttrs<PendrPlatformAttrSvc>},
        {"CaldrixPlatformAttrSvc", makeAttrs<CaldrixPlatformAttrSvc>},
        {"M637PlatformAttrSvc", makeAttrs<M637PlatformAttrSvc>},
        {"GalmuthPlatformAttrSvc", makeAttrs<GalmuthPlatformAttrSvc>},
        {"OstravinPlatformAttrSvc", makeAttrs<OstravinPlatformAttrSvc>},
        {"ServerPlatformAttrSvc", makeAttrs<ServerPlatformAttrSvc>},
        {"PwPlatformAttrSvc", makeAttrs<PwPlatformAttrSvc>},
        {"K45PlatformAttrSvc", makeAttrs<K45PlatformAttrSvc>},
        {"VirtPlatformAttrSvc", makeAttrs<VirtPlatformAttrSvc>},
        {"NimboPlatformAttrSvc", makeAttrs<NimboPlatformAttrSvc>},
    };
    for (size_t i = 0; i < kAttrClassCount; ++i) {
        const char* name = kAttrClassRows[i].className;
        auto m = makers.find(name);
        ASSERT_NE(m, makers.end()) << name << ": no maker here";
        std::unique_ptr<PlatformAttrSvc> attrs(m->second());
        EXPECT_TRUE(isClass(*attrs, name)) << name;
        // The guests' own flag is the one key beyond the defaults.
        EXPECT_EQ(std::string(name) == "NimboPlatformAttrSvc" ? 28u : 27u, attrs->attrList().size()) << name;
    }
    // Every row's name was found above and row names are unique, as checked below, so equal counts
    // mean the table lists every class of this map.
    EXPECT_EQ(makers.size(), kAttrClassCount);
}

TEST(PlatformTbl, AttributeRowsNameKnownBasesAndAttributes) {
    // Minimal subclass whose attrList is its own empty map, so defaults() fills it with just the
    // default keys.
    struct Only : PlatformAttrSvc {
        std::map<std::string, std::string> m;
        std::map<std::string, std::string>& attrList() override { return m; }
    } defaults;
    defaults.defaults(defaults.m);
    std::set<std::string> names;
    for (size_t i = 0; i < kAttrClassCount; ++i) {
        const AttrClassRow& row = kAttrClassRows[i];
        EXPECT_TRUE(names.insert(row.className).second) << row.className;
        // A base must be null or the name of another row.
        EXPECT_TRUE(row.base == nullptr || findAttrClass(row.base) != nullptr) << row.className;
        for (const AttrSetting& s : row.settings) {
            // A setting with a null name ends the row's list.
            if (s.name == nullptr) {
                break;
            }
            // Each setting overrides a default key, except hasHypervisorOffline, the one key Nimbo
            // adds.
            EXPECT_TRUE(defaults.m.count(s.name) == 1 || std::string(s.name) == "hasHypervisorOffline")
                << row.className << " " << s.name;
            // Exactly one of value and compute is non-null.
            EXPECT_NE(s.value == nullptr, s.compute == nullptr) << row.className << " " << s.name;
        }
    }
}

}  // namespace
