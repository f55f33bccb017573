// The chassis blade services: the Zembal2 blades (Q916c1Ru2, Q852c1Ru2), the
// Mibrel services (Q274, Q709) with their name tables by chassis size, and
// the Q612 service.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "K657Fixture.h"
#include "core/DevErr.h"
#include "svc/sensor/blade/BladeSensSvcs.h"

namespace {

using Hal::SensorSvc;
using K657Test::Bytes;
using K657Test::packetWith;

// Cache entry index mapped to the raw byte fed for it.
typedef std::map<std::size_t, uint8_t> Entries;

class BladeSvc : public K657Test::Fixture {
public:
    // Builds S on the fixture's pic and cpld and hands it to svc. The returned reference lasts
    // until svc is reset.
    template <class S>
    S& make() {
        S* s = new S(*pic, cpld);
        svc.reset(s);
        return *s;
    }

protected:
    // Enough packets for every entry to pass its debounce.
    void feedAll(unsigned version, const Entries& e) {
        for (int i = 0; i < 7; ++i) {
            svc->cacheMegaPacket(packetWith(version, e), 0);
        }
    }
    // Collects getChassisTemp into a fresh vector.
    std::vector<SensorSvc::TempStatus> temps() {
        std::vector<SensorSvc::TempStatus> t;
        svc->getChassisTemp(t);
        return t;
    }
};

TEST_F(BladeSvc, Zembal2RailConversions) {
    typedef uint32_t (*Field)(const SensorSvc::MegaUdpValues&);
    struct Case {
        const char* rail;
        unsigned version;
        std::size_t entry;
        uint8_t raw;
        Field field;
        uint32_t mv;
        bool warn;
    } const cases[] = {
        {"fan5VSB", 4, 9, 200, [](const auto& v) { return v.fan5vsb; }, 5203, false},
        {"fan5VSB", 4, 9, 192, [](const auto& v) { return v.fan5vsb; }, 4995, false},
        {"fan5VSB", 4, 9, 0, [](const auto& v) { return v.fan5vsb; }, 0, false},
        {"annun48V", 3, 12, 192, [](const auto& v) { return v.annun48v; }, 45000, false},
        {"host3_3VSB", 12, 17, 141, [](const auto& v) { return v.host3_3vsb; }, 3305, false},
        {"mezzTrq3_0V", 9, 44, 255, [](const auto& v) { return v.mezztrq3_0v; }, 2988, false},
        {"mezz1_25VA", 9, 37, 192, [](const auto& v) { return v.mezz1_25va; }, 2250, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rail) + " " + std::to_string(c.raw));
        // A new service for each case, so the previous case's cached reading cannot appear.
        make<Hal::Q916c1Ru2SensSvc<8, 8, 4, 2>>();
        feedAll(c.version, {{c.entry, c.raw}});
        log.clear();
        SensorSvc::MegaUdpValues v = {};
        svc->getMegaUdpValues(&v);
        EXPECT_EQ(c.mv, c.field(v));
        // Only this rail reads anything: the others are 0 and say nothing.
        std::vector<std::string> warnings = log.with(Hal::LOG_LVL_WARNING);
        ASSERT_EQ(c.warn ? 1u : 0u, warnings.size()) << ::testing::PrintToString(warnings);
        if (c.warn) {
            // The warning must begin "<rail> = <mV> mV", for example "mezz1_25VA = 2250 mV".
            EXPECT_EQ(0u, warnings[0].find(std::string(c.rail) + " = " + std::to_string(c.mv) + " mV"))
                << warnings[0];
        }
        svc.reset();
    }
}

TEST_F(BladeSvc, Zembal2PowerSupplies) {
    // Revision 18 with present 0x05 and good 0x01 gives {1, 2, 0, 2}. Supply 0 is present and
    // good. Supplies 1 and 3 are absent. Supply 2 is present but not good.
    ownPic.setCpld(cpldImage(18, kFourSlots, 0x05, 0x01));
    make<Hal::Q852c1Ru2SensSvc<8, 8, 4, 2>>();
    struct Case {
        std::size_t before;
    } const cases[] = {{6}, {0}, {4}};
    // The same service is called with vectors of 6, 0 and 4 records. Each comes back with 4
    // records, and all input, output and fan statuses are 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        log.clear();
        std::vector<SensorSvc::PwrStatus> v(c.before);
        svc->getChassisPwr(v);
        ASSERT_EQ(4u, v.size());
        std::vector<uint32_t> st;
        for (const auto& p : v) {
            st.push_back(p.status);
        }
        EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 2}), st);
        for (const auto& p : v) {
            EXPECT_EQ(2u, p.input_status);
            EXPECT_EQ(2u, p.output_status);
            EXPECT_EQ(2u, p.fan_status);
        }
        // Each call logs present, good, then present again, in that order, all from the Zembal2
        // source.
        EXPECT_EQ(
            (std::vector<std::string>{"getChassisPwr: PowerPresent = 0x5", "getChassisPwr: PowerGood = 0x1",
                                      "getChassisPwr: PowerPresent = 0x5"}),
            log.with(Hal::LOG_LVL_DEBUG, "getChassisPwr"));
        for (const auto& l : log.all()) {
            if (l.text.compare(0, 13, "getChassisPwr") == 0) {
                EXPECT_EQ("sensor/Zembal2SensSvc", l.source);
            }
        }
    }
}

// The cached temperatures first, then the monitor's two, each only when
// everything before it stayed at its point.
TEST_F(BladeSvc, Zembal2BladeOverheat) {
    // These are the highest values that still count as not hot. One more, such as entry 13 at 70
    // or entry 35 at 45, reports overheat without any I2C read. The external readings are sent to
    // register reads 0x28 then 0x29, where 64 is not hot. External 1 at 65 stops after the first
    // read.
    const Entries atPoints = {{13, 69}, {14, 39}, {15, 44}, {20, 69}, {21, 69}, {35, 44}};
    struct Case {
        const char* what;
        Entries entries;
        uint8_t ext1, ext2;
        bool hot;
        std::vector<std::string> reads;
    } const cases[] = {
        {"hosttemp1 70", {{13, 70}}, 0, 0, true, {}},
        {"mezzoutlettemp2 45", {{35, 45}}, 0, 0, true, {}},
        {"everything at its point", atPoints, 64, 64, false, {"r 28", "r 29"}},
        {"external 1 at 65", atPoints, 65, 0, true, {"r 28"}},
        {"external 2 at 65", atPoints, 64, 65, true, {"r 28", "r 29"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make<Hal::Q916c1Ru2SensSvc<8, 8, 4, 2>>();
        feedAll(5, c.entries);
        admDev.set(0x28, c.ext1);
        admDev.set(0x29, c.ext2);
        // Clears the bus trace so that i2cLog shows only the reads bladeOverheat makes.
        bus0->clearTrace();
        EXPECT_EQ(c.hot, svc->bladeOverheat());
        EXPECT_EQ(c.reads, i2cLog());
        svc.reset();
    }
}

TEST_F(BladeSvc, Zembal2OverheatReadFailureReachesTheCallerAndFreesTheMutex) {
    auto& s = make<Hal::Q916c1Ru2SensSvc<8, 8, 4, 2>>();
    // With the monitor refusing, bladeOverheat must throw DevErr. The second thread then proves
    // the mutex was released, since getChassisTemp would otherwise block past the 10 second wait.
    admDev.setNak(true);
    EXPECT_THROW(s.bladeOverheat(), Hal::DevErr);
    admDev.setNak(false);
    auto other = inThread([&] {
        std::vector<SensorSvc::TempStatus> t;
        s.getChassisTemp(t);
        return t.size();
    });
    ASSERT_EQ(std::future_status::ready, other.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(8u, other.get());
}

TEST_F(BladeSvc, Zembal2TemperaturesByService) {
    struct Case {
        const char* service;
        std::function<void(BladeSvc&)> make;
        // Trip temperatures in location order. The two services differ only from Temp 1 onward.
        std::vector<uint32_t> hi;
    } const cases[] = {
        {"Q916c1Ru2",
         [](BladeSvc& f) { f.make<Hal::Q916c1Ru2SensSvc<8, 8, 4, 2>>(); },
         {70, 65, 74, 47, 49, 85, 85, 56}},
        {"Q852c1Ru2",
         [](BladeSvc& f) { f.make<Hal::Q852c1Ru2SensSvc<8, 8, 4, 2>>(); },
         {70, 65, 84, 61, 68, 85, 85, 68}},
    };
    const std::vector<std::string> names = {"Fan tray",       "Annunciator",     "Temp 1",
                                            "Temp 2",         "Temp internal",   "Mezzanine TRQ",
                                            "Mezzanine QBRX", "Mezzanine outlet"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        c.make(*this);
        // One value per key: fantemp2 ... mezzoutlettemp2.
        feedAll(5, {{8, 30}, {13, 32}, {14, 33}, {15, 34}, {20, 35}, {21, 36}, {35, 37}});
        feedAll(3, {{10, 31}});
        log.clear();
        auto t = temps();
        ASSERT_EQ(8u, t.size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(names[i], t[i].location);
            EXPECT_EQ(c.hi[i], t[i].hi_limit);
            EXPECT_EQ(0u, t[i].lo_limit);
            EXPECT_EQ(i < 2 ? 1 : 0, t[i].chassis);
            EXPECT_EQ(int32_t(30 + i), t[i].temperature);
        }
        EXPECT_TRUE(log.with(Hal::LOG_LVL_EMERG).empty());
        svc.reset();
    }
    // Feeding Temp 2 at 47, Q916c1Ru2's trip, on a new service triggers the emergency line naming
    // the fixture's slot.
    make<Hal::Q916c1Ru2SensSvc<8, 8, 4, 2>>();
    feedAll(5, {{14, 47}});  // "Temp 2" at its trip temperature
    log.clear();
    temps();
    EXPECT_EQ(
        std::vector<std::string>{"Blade " + std::to_string(kSlot) + " overheat trip temperature reached"},
        log.with(Hal::LOG_LVL_EMERG));
}

TEST_F(BladeSvc, MibrelNamesByChassisSize) {
    // Case fields: entries is the expected count of temperature records. chassisEntries is how
    // many leading records are chassis sensors; the record at that index is Host temp 1 with its
    // trip. Q274 expects 87 and Q709 expects 97. With 4 slots there are 14 records; with 8 slots
    // there are 20.
    setMuxAddr(0x71);
    struct Case {
        const char* what;
        uint8_t size;
        bool q709;
        std::size_t entries;
        std::string first;
        std::size_t chassisEntries;
        std::string hostTemp1;
        uint32_t hostTemp1Trip;
    } const cases[] = {
        {"Q274, 4 slots", kFourSlots, false, 14, "Annunciator", 2, "Host temp 1", 87},
        {"Q274, 8 slots", kEightSlots, false, 20, "Annunciator inlet", 8, "Host temp 1", 87},
        {"Q709, 4 slots", kFourSlots, true, 14, "Annunciator", 2, "Host temp 1", 97},
        {"Q709, 8 slots", kEightSlots, true, 20, "Annunciator inlet", 8, "Host temp 1", 97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        svc.reset();
        ownPic.setCpld(cpldImage(0x24, c.size));
        // A new CPLD device per case, so the chassis size comes from this case's image. The
        // service is reset before fresh goes out of scope.
        Hal::VoltraneCpldDev fresh;
        if (c.q709) {
            svc.reset(new Hal::Q709SensSvc<16, 20, 4, 2>(*pic, fresh));
        } else {
            svc.reset(new Hal::Q274SensSvc<16, 20, 4, 2>(*pic, fresh));
        }
        auto t = temps();
        ASSERT_EQ(c.entries, t.size());
        EXPECT_EQ(c.first, t[0].location);
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(i < c.chassisEntries ? 1 : 0, t[i].chassis) << i;
        }
        EXPECT_EQ(c.hostTemp1, t[c.chassisEntries].location);
        EXPECT_EQ(c.hostTemp1Trip, t[c.chassisEntries].hi_limit);
        svc.reset();
    }
}

// A chassis that is neither 4 nor 8 slots wide (the CPLD never says so):
// the table stays as the implementation made it.
TEST_F(BladeSvc, MibrelNamesLeaveAnotherChassisSizeAlone) {
    setMuxAddr(0x71);
    // Subclass whose only addition is access to the protected temps map.
    struct Probe : Hal::MibrelSensImpl {
        using Hal::MibrelSensImpl::MibrelSensImpl;
        std::map<int, TempSens>& table() { return temps; }
    };
    Probe* p = new Probe(*pic, cpld);
    svc.reset(p);
    p->init(16, 20, 4, 2);
    auto before = p->table();
    // A size of 6 must leave every name and limit as they were. A size of 4 then rewrites the
    // table to 14 records.
    Hal::writeMibrelTempNames(p->table(), 6, Hal::kQ274BladeNames);
    ASSERT_EQ(before.size(), p->table().size());
    for (const auto& kv : before) {
        const auto& now = p->table().at(kv.first);
        EXPECT_EQ(kv.second.name, now.name);
        EXPECT_EQ(kv.second.trip_temp, now.trip_temp);
        EXPECT_EQ(kv.second.crit_temp, now.crit_temp);
    }
    Hal::writeMibrelTempNames(p->table(), 4, Hal::kQ274BladeNames);
    EXPECT_EQ(14u, p->table().size());
}

// The Q612 service reports 8 temperatures and 4 supplies, and it is itself a Q612Za1SensImpl.
TEST_F(BladeSvc, Q612ServiceAnswersThroughItsImplementation) {
    make<Hal::Q612Za1SensSvc<8, 8, 4, 2>>();
    EXPECT_EQ(8u, temps().size());
    std::vector<SensorSvc::PwrStatus> v;
    svc->getChassisPwr(v);
    EXPECT_EQ(4u, v.size());
    EXPECT_NE(nullptr, dynamic_cast<Hal::Q612Za1SensImpl*>(svc.get()));
}

}  // namespace
