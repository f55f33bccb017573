/*
 * Checks the attribute maps of the platform attribute classes. The first test builds each class
 * through a Maker and checks one attribute's value, or its absence, including values a derived
 * class sets over its base. The second checks the Server map's size and key order, and that
 * attrList returns one map each time. The third checks that Ulvareth's guest limit follows the
 * processor count in /proc/cpuinfo.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "TestFiles.h"
#include "svc/platform/PlatformAttrClasses.h"

namespace {

using namespace Hal;

// Each call returns a new object, which the caller owns; the loop wraps it in a unique_ptr.
typedef std::function<PlatformAttrSvc*()> Maker;

template <class T>
Maker make() {
    return [] { return new T; };
}

TEST(PlatformAttrClasses, ValuesOverTheDefaultsAndTheBases) {
    HalTest::FixtureRoot root;
    // One-processor CPU list, since at least the Ulvareth map reads it when built.
    root.write("/proc/cpuinfo", "processor\t: 0\n");
    struct {
        const char* what;
        Maker maker;
        const char* name;
        const char* value;  // null: absent
    } const cases[] = {
        {"Galmuth", make<GalmuthPlatformAttrSvc>(), "hasSwitch", "false"},
        {"Galmuth", make<GalmuthPlatformAttrSvc>(), "stpCapable", "false"},
        {"Galmuth", make<GalmuthPlatformAttrSvc>(), "lacpCapable", "true"},
        {"K55", make<K55PlatformAttrSvc>(), "secureKeyCapable", "false"},
        {"K55", make<K55PlatformAttrSvc>(), "enableFFP", "true"},
        {"JuskNoZivo", make<JuskNoZivoPlatformAttrSvc>(), "secureKeyCapable", "true"},
        {"JuskNoZivo", make<JuskNoZivoPlatformAttrSvc>(), "hasZivo", "false"},
        {"Mibrel over Voltrane", make<MibrelPlatformAttrSvc>(), "hasTrq", "false"},
        {"Mibrel over Voltrane", make<MibrelPlatformAttrSvc>(), "hasCanPic", "true"},
        {"Mibrel over Voltrane", make<MibrelPlatformAttrSvc>(), "maxNimboGuests", "6"},
        {"Zembal2 over Voltrane", make<Zembal2PlatformAttrSvc>(), "isBladedChassis", "true"},
        {"Zembal2 over Voltrane", make<Zembal2PlatformAttrSvc>(), "maxNimboGuests", "4"},
        {"Voltrane", make<VoltranePlatformAttrSvc>(), "hasTrq", "true"},
        {"JuskHesk over JuskSccp", make<JuskHeskPlatformAttrSvc>(), "hasZivo", "true"},
        {"JuskHesk over JuskSccp", make<JuskHeskPlatformAttrSvc>(), "enableFFP", "true"},
        {"JuskSccp", make<JuskSccpPlatformAttrSvc>(), "enableFFP", "false"},
        {"Ostravin", make<OstravinPlatformAttrSvc>(), "maxNimboGuests", "6"},
        {"Ulvareth", make<UlvarethPlatformAttrSvc>(), "zrqCount", "1"},
        {"Virt", make<VirtPlatformAttrSvc>(), "usesDynamicMacList", "true"},
        {"Pw", make<PwPlatformAttrSvc>(), "netRebootCapable", "true"},
        {"Nimbo", make<NimboPlatformAttrSvc>(), "hasHypervisorOffline", "true"},
        {"Server", make<ServerPlatformAttrSvc>(), "hasHypervisorOffline", nullptr},
    };
    for (auto const& c : cases) {
        std::unique_ptr<PlatformAttrSvc> svc(c.maker());
        auto& attrs = svc->attrList();
        auto it = attrs.find(c.name);
        // A null value means the class must neither hold the key nor report it set through
        // isAttrSet.
        if (c.value == nullptr) {
            EXPECT_TRUE(it == attrs.end()) << c.what << " " << c.name;
            EXPECT_FALSE(svc->isAttrSet(attrs, c.name)) << c.what;
        } else {
            ASSERT_TRUE(it != attrs.end()) << c.what << " " << c.name;
            EXPECT_EQ(it->second, c.value) << c.what << " " << c.name;
        }
        // Every class, whatever its row, has maxVlans set.
        EXPECT_TRUE(svc->isAttrSet(attrs, "maxVlans")) << c.what;
    }
}

TEST(PlatformAttrClasses, ServerMapIteratesTheDefaultsInNameOrder) {
    ServerPlatformAttrSvc svc;
    auto& attrs = svc.attrList();
    // std::map keeps keys sorted, so begin and rbegin give the alphabetically first and last of
    // the 27.
    ASSERT_EQ(attrs.size(), 27u);
    EXPECT_EQ(attrs.begin()->first, "enableFFP");
    EXPECT_EQ(attrs.rbegin()->first, "zrqCount");
    // attrList hands back the same map object on each call, not a new one.
    EXPECT_EQ(&attrs, &svc.attrList());
}

TEST(PlatformAttrClasses, UlvarethGuestsFollowTheCpuCount) {
    // Writes n processor entries separated by blank lines; n of 0 writes an empty list.
    auto cpus = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += "processor\t: " + std::to_string(i) + "\n\n";
        }
        return text;
    };
    struct {
        const char* cpuinfo;  // null: no CPU list at all
        std::string text;
        const char* guests;
    } const cases[] = {
        {"four", cpus(4), "2"},
        {"eight", cpus(8), "4"},
        {"none", cpus(0), "4"},
        {nullptr, "", "4"},
    };
    for (auto const& c : cases) {
        // A fresh root per case, so the last case has no cpuinfo at all rather than the previous
        // case's file.
        HalTest::FixtureRoot root;
        if (c.cpuinfo != nullptr) {
            root.write("/proc/cpuinfo", c.text);
        }
        UlvarethPlatformAttrSvc svc;
        // Four processors give 2 guests and eight give 4; an empty or missing list also gives 4.
        EXPECT_EQ(svc.attrList()["maxNimboGuests"], c.guests) << (c.cpuinfo ? c.cpuinfo : "missing list");
    }
}

}  // namespace
