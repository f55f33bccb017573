// The Q612, K657W3 and K657W4 blade sensors: power supplies from the
// chassis CPLD, rail conversions into the chassis statistics values, and the
// chassis temperatures with the overheat line.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "K657Fixture.h"
#include "core/DevErr.h"
#include "svc/sensor/blade/Q612Za1SensImpl.h"

namespace {

using K657Test::Bytes;
using K657Test::packetWith;

// Every test below loops over all three values, so each expectation is checked once per blade
// implementation.
enum class Kind { Q612, W3, W4 };

const char* nameOf(Kind k) {
    return k == Kind::Q612 ? "Q612" : k == Kind::W3 ? "K657W3" : "K657W4";
}

class Q612Family : public K657Test::Fixture {
protected:
    // Replaces svc with a new implementation of kind k and returns a reference to it, which stays
    // valid only until svc is next reset or make is called again. Destroying the previous service
    // happens inside svc.reset. The pic is always the fixture's. The CPLD device is the caller's
    // when one is given, otherwise the fixture's shared one. numpwr goes to the constructor as the
    // supply count.
    Hal::Q612FamilySensImpl& make(Kind k, int numpwr = 4, Hal::VoltraneCpldDev* cpldDev = nullptr) {
        Hal::VoltraneCpldDev& c = cpldDev != nullptr ? *cpldDev : cpld;
        switch (k) {
            case Kind::Q612:
                svc.reset(new Hal::Q612Za1SensImpl(8, 8, numpwr, 2, *pic, c));
                break;
            case Kind::W3:
                svc.reset(new Hal::K657W3SensImpl(8, 8, numpwr, 2, *pic, c));
                break;
            case Kind::W4:
                svc.reset(new Hal::K657W4SensImpl(8, 8, numpwr, 2, *pic, c));
                break;
        }
        // The downcast relies on every branch above storing an object whose class is derived from
        // Q612FamilySensImpl.
        return static_cast<Hal::Q612FamilySensImpl&>(*svc);
    }
    // Keeps only the status field of each record, so one vector comparison checks a whole case.
    static std::vector<uint32_t> statuses(const std::vector<Hal::SensorSvc::PwrStatus>& v) {
        std::vector<uint32_t> out;
        for (const auto& p : v) {
            out.push_back(p.status);
        }
        return out;
    }
};

TEST_F(Q612Family, PowerSuppliesFromTheCpldByRevision) {
    // image is the CPLD byte image, numpwr the supply count given to the constructor, and
    // q612Lines the debug lines only the Q612 kind should log. In the revision 18 case, present
    // 0x0D and good 0x05 give {1, 2, 1, 0}. Supply 0 is present and good, so 1. Supply 1 is
    // absent, so 2. Supply 2 is present and good, so 1. Supply 3 is present but not good, so 0.
    // Asking for 12 supplies still yields only the 8 entries the bits cover.
    struct Case {
        const char* what;
        Bytes image;
        int numpwr;
        std::vector<uint32_t> expected;
        std::vector<std::string> q612Lines;
    } cases[] = {
        {"revision 18: bytes 2 and 3",
         {0, 0xFF, 0x0D, 0x05, 0xFF, 0xFF, 0, 0, 18, kFourSlots},
         4,
         {1, 2, 1, 0},
         {"getChassisPwr: PowerPresent = 0xd", "getChassisPwr: PowerGood = 0x5"}},
        {"revision 17: nibbles of bytes 1, 4 and 5",
         {0, 0x30, 0xFF, 0xFF, 0x0F, 0x0F, 0, 0, 17, 0x10},
         6,
         {1, 1, 1, 1, 0, 0},
         {"getChassisPwr: PowerGood = 0xf", "getChassisPwr: PowerGood = 0xf"}},
        {"all eight good", {0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0x24, kFourSlots}, 8, {1, 1, 1, 1, 1, 1, 1, 1}, {}},
        {"more supplies asked than bits",
         {0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0x24, kFourSlots},
         12,
         {1, 1, 1, 1, 1, 1, 1, 1},
         {}},
    };
    for (Kind k : {Kind::Q612, Kind::W3, Kind::W4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(k)) + ": " + c.what);
            // The old service goes before the image changes. The new one is then built on a local
            // VoltraneCpldDev, so nothing the previous case's device held can leak into this one.
            svc.reset();
            ownPic.setCpld(c.image);
            Hal::VoltraneCpldDev fresh;
            make(k, c.numpwr, &fresh);
            // Cleared after construction so that only lines logged by getChassisPwr are counted.
            log.clear();
            std::vector<Hal::SensorSvc::PwrStatus> v;
            svc->getChassisPwr(v);
            EXPECT_EQ(c.expected, statuses(v));
            auto lines = log.with(Hal::LOG_LVL_DEBUG, "getChassisPwr");
            // W3 and W4 must log no getChassisPwr debug lines at all.
            EXPECT_EQ(k == Kind::Q612 ? c.q612Lines : std::vector<std::string>{}, lines);
            // The 13-character prefix is "getChassisPwr". Such lines must carry the Q612 source at
            // any level and for every kind.
            for (const auto& l : log.all()) {
                if (l.text.compare(0, 13, "getChassisPwr") == 0) {
                    EXPECT_EQ("sensor/Q612Za1SensSvc", l.source);
                }
            }
            // The service was built on fresh, which dies at the end of this iteration, so the
            // service is destroyed first.
            svc.reset();
        }
    }
}

// The first record arrives as {9, 5, 6, 7} and comes back with only status rewritten, to 1. The
// vector is grown to the 4 supplies made by default, and the appended record v[3] reports
// input_status 2. A vector of 6 is shrunk back to 4.
TEST_F(Q612Family, PowerSupplyRecordsKeepTheirOtherFields) {
    ownPic.setCpld(cpldImage(0x24, kFourSlots, 0x0F, 0x0F));
    Hal::Q612FamilySensImpl& s = make(Kind::Q612);
    std::vector<Hal::SensorSvc::PwrStatus> v(2);
    v[0] = {9, 5, 6, 7};
    s.getChassisPwr(v);
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ(1u, v[0].status);
    EXPECT_EQ(5u, v[0].input_status);
    EXPECT_EQ(6u, v[0].output_status);
    EXPECT_EQ(7u, v[0].fan_status);
    EXPECT_EQ(2u, v[3].input_status);
    v.assign(6, {});
    s.getChassisPwr(v);
    EXPECT_EQ(4u, v.size());
}

TEST_F(Q612Family, SilentCpldReachesTheCallerWithTheVectorUntouched) {
    // Built on a CPLD without block 2; then the CPLD turns out to have one,
    // and that block never answers: there is no copy to fall back on.
    ownPic.setCpld(cpldImage(18, kFourSlots));
    // Built while the image reports revision 18. The image is then switched to one whose CPLD has
    // block 2, and the slot's cache is cleared so that the next read must go over CAN. There the
    // 0x42 request times out.
    Hal::Q612FamilySensImpl& s = make(Kind::Q612);
    ownPic.setCpld(cpldImage(0x24, kFourSlots));
    cpld.clearCache(*pic, kSlot, 1);
    HalSim::SimCanFaults faults;
    faults.statusFor[0x42] = HalSim::SimCanDaemon::kCanTimeout;
    daemon.setFaults(faults);
    std::vector<Hal::SensorSvc::PwrStatus> v(3);
    v[1].status = 7;
    EXPECT_THROW(s.getChassisPwr(v), Hal::DevErr);
    ASSERT_EQ(3u, v.size());
    // The entry set before the call survives the DevErr, which shows nothing was written into v.
    EXPECT_EQ(7u, v[1].status);
    EXPECT_EQ(2u, v[2].status);
    // The service mutex was released on the way out.
    auto other = inThread([&] {
        std::vector<Hal::SensorSvc::TempStatus> t;
        s.getChassisTemp(t);
        return t.size();
    });
    ASSERT_EQ(std::future_status::ready, other.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(8u, other.get());
}

TEST_F(Q612Family, RailConversionsIntoTheStatistics) {
    typedef uint32_t (*Field)(const Hal::SensorSvc::MegaUdpValues&);
    struct Case {
        const char* rail;
        std::size_t entry;
        uint8_t raw;
        Field field;
        // Expected millivolts for each kind, plus whether Q612 or the W kinds should log a
        // warning. W3 reads 0 for both annunciator rails. At raw 141, host3_3VSB gives 3305 mV on
        // Q612 but 1652 mV on W3 and W4.
        uint32_t q612, w3, w4;
        bool warnQ612, warnW;
    } cases[] = {
        {"annun48V", 12, 213, [](const auto& v) { return v.annun48v; }, 49920, 0, 49920, false, false},
        {"host3_3VSB", 17, 141, [](const auto& v) { return v.host3_3vsb; }, 3305, 1652, 1652, false, true},
        {"host3_3VSB", 17, 255, [](const auto& v) { return v.host3_3vsb; }, 5977, 2988, 2988, true, false},
        {"mezz1_2V", 30, 205, [](const auto& v) { return v.mezz1_2v; }, 2002, 2002, 2002, true, true},
        {"fan5VSB", 9, 192, [](const auto& v) { return v.fan5vsb; }, 4995, 4995, 4995, false, false},
        {"annun5VSB", 11, 255, [](const auto& v) { return v.annun5vsb; }, 6634, 0, 6634, true, true},
        {"hostRTC_BAT", 19, 0, [](const auto& v) { return v.hostrtc_bat; }, 0, 0, 0, false, false},
        {"mezz3_3V", 32, 192, [](const auto& v) { return v.mezz3_3v; }, 3330, 3330, 3330, false, false},
    };
    for (Kind k : {Kind::Q612, Kind::W3, Kind::W4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(k)) + " " + c.rail + " " + std::to_string(c.raw));
            // Only this rail has a reading: the others stay at 0 and say nothing.
            Hal::Q612FamilySensImpl& s = make(k);
            // Entries 11 and 12 are fed in version 3 packets and every other entry in version 4
            // packets.
            unsigned version = c.entry == 11 || c.entry == 12 ? 3 : 4;
            // Seven in a row: a fresh entry takes 0xFF only then.
            for (int i = 0; i < 7; ++i) {
                s.cacheMegaPacket(packetWith(version, {{c.entry, c.raw}}), 0);
            }
            log.clear();
            // Zero-initialised so that any field the service leaves alone compares as 0.
            Hal::SensorSvc::MegaUdpValues v = {};
            s.getMegaUdpValues(&v);
            uint32_t expected = k == Kind::Q612 ? c.q612 : k == Kind::W3 ? c.w3 : c.w4;
            EXPECT_EQ(expected, c.field(v));
            // A W3 rail that reads 0 never warns, whatever warnW says. For example, annun5VSB at
            // 255 has warnW true, yet only W4, at 6634 mV, expects a warning.
            bool warn = k == Kind::Q612 ? c.warnQ612 : (k == Kind::W3 && expected == 0 ? false : c.warnW);
            std::vector<std::string> warnings = log.with(Hal::LOG_LVL_WARNING);
            ASSERT_EQ(warn ? 1u : 0u, warnings.size()) << ::testing::PrintToString(warnings);
            if (warn) {
                // The warning must begin with this text. For example, Q612 host3_3VSB at raw 255
                // must start "host3_3VSB = 5977 mV out of range ".
                std::string lead =
                    std::string(c.rail) + " = " + std::to_string(expected) + " mV out of range ";
                EXPECT_EQ(0u, warnings[0].find(lead)) << warnings[0];
            }
        }
    }
}

TEST_F(Q612Family, TemperaturesAndTheOverheatLine) {
    struct Case {
        const char* what;
        std::map<std::size_t, uint8_t> entries;
        // An alarm fires when a reading equals its trip: Temp 2 at 55 against a trip of 55. Fan
        // tray at 75 and annunciator at 70 exceed their trips of 70 and 65, yet expect no alarm;
        // these are the two entries marked chassis. 0xF6 is read as a signed byte, -10.
        std::vector<std::string> alarms;
    } cases[] = {
        {"all low", {}, {}},
        {"Temp 2 at 55", {{14, 55}}, {"Temperature sensor Temp 2 = 55 exceeding alarm trip temp of 55 degC"}},
        {"fan tray at 75", {{8, 75}}, {}},
        {"annunciator at 70", {{10, 70}}, {}},
        {"Mezzanine at 77",
         {{22, 77}},
         {"Temperature sensor Mezzanine = 77 exceeding alarm trip temp of 77 degC"}},
        {"Temp 1 at -10", {{13, 0xF6}}, {}},
    };
    for (Kind k : {Kind::Q612, Kind::W3, Kind::W4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(k)) + ": " + c.what);
            Hal::Q612FamilySensImpl& s = make(k);
            // Baseline of 30 for every keyed entry, with each case overriding some of them.
            std::map<std::size_t, uint8_t> all = {{8, 30},  {13, 30}, {14, 30}, {15, 30},
                                                  {20, 30}, {21, 30}, {22, 30}};
            for (const auto& e : c.entries) {
                all[e.first] = e.second;
            }
            // Entry 10 travels alone in a version 3 packet and the rest in one version 5 packet.
            // It is put back into all afterwards so that the expected-value loop sees it.
            uint8_t annunciator = all.count(10) ? all[10] : uint8_t(30);
            all.erase(10);
            s.cacheMegaPacket(packetWith(5, all), 0);
            s.cacheMegaPacket(packetWith(3, {{10, annunciator}}), 0);
            all[10] = annunciator;
            log.clear();
            // The vector starts with 11 records and must come back with exactly 8.
            std::vector<Hal::SensorSvc::TempStatus> v(11);
            s.getChassisTemp(v);
            ASSERT_EQ(8u, v.size());
            const char* names[] = {"Fan tray",      "Annunciator",   "Temp 1",         "Temp 2",
                                   "Temp internal", "Mezzanine TRQ", "Mezzanine QBRX", "Mezzanine"};
            uint32_t trips[] = {70, 65, 85, 55, 61, 93, 90, 77};
            for (std::size_t i = 0; i < 8; ++i) {
                EXPECT_EQ(names[i], v[i].location);
                EXPECT_EQ(trips[i], v[i].hi_limit);
                EXPECT_EQ(0u, v[i].lo_limit);
                EXPECT_EQ(i < 2 ? 1 : 0, v[i].chassis);
            }
            // Maps record index i to the cache entry it reports, in the same order as names and
            // trips.
            std::size_t keyEntries[] = {8, 10, 13, 14, 15, 20, 21, 22};
            for (std::size_t i = 0; i < 8; ++i) {
                // The int8_t cast makes 0xF6 compare as -10.
                EXPECT_EQ(int8_t(all.count(keyEntries[i]) ? all[keyEntries[i]] : 30), v[i].temperature);
            }
            EXPECT_EQ(c.alarms, log.with(Hal::LOG_LVL_WARNING, "Temperature sensor"));
            std::vector<std::string> overheat;
            // The emergency overheat line is expected exactly when at least one temperature alarm
            // was logged.
            if (!c.alarms.empty()) {
                overheat.push_back("Blade 4 overheat trip temperature reached");
            }
            EXPECT_EQ(overheat, log.with(Hal::LOG_LVL_EMERG, "Blade"));
            if (!c.alarms.empty()) {
                auto lines = log.all();
                // The emergency line is the last line logged, and it has an empty source.
                EXPECT_EQ("", lines.back().source);
                EXPECT_EQ(Hal::LOG_LVL_EMERG, lines.back().level);
            }
        }
    }
}

}  // namespace
