// The management-interface table: which interfaces get rows, where each
// row's counters come from, what a failing service leaves, the interface
// index the configuration daemon reports, and a build that fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "SvcFakes.h"
#include "VelkKit.h"
#include "core/HalSvcs.h"
#include "core/NullSwSvc.h"
#include "stats/HalVelk.h"
#include "stats/MgmtIntRow.h"
#include "stats/velk_internal.h"

namespace {

using HalTest::fakeAttrs;
using HalTest::fakeMgmtIf;
using HalTest::fakePlatform;
using HalTest::fakeSwitch;
using HalTest::Fault;
using HalTest::VelkRow;
using HalTest::VelkTable;

typedef std::vector<std::string> MgmtTexts;

class VelkMgmtIf : public HalTest::VelkFixture {
protected:
    // An interface of switch `sw` (its identifier and its key alike).
    static Hal::Intfc& addIntfc(Hal::SwitchName sw, const std::string& name, const std::string& nic,
                                uint32_t owner, uint8_t hidden = 0, uint32_t ifIndex = 0) {
        Hal::Switch& s = fakeSwitch().switches[sw];
        s.name = sw;
        Hal::Intfc& i = s.intfcs[name];
        i.name = name;
        i.device = nic;
        i.owner = owner;
        i.hidden = hidden;
        i.ifIndex = ifIndex;
        return i;
    }
    static void bladed(uint16_t slot, uint16_t total) {
        fakePlatform().slot = slot;
        fakePlatform().totalSlots = total;
        fakeAttrs().attrs["isBladedChassis"] = "true";
    }
    // Slot 2 of a 4-slot chassis: "mgmt" and the four backplane ports, whose
    // counters are 100.. and 200.., 300.., 400.., 500.. (port index 0 to 3).
    static void slot2Of4() {
        bladed(2, 4);
        addIntfc(Hal::SW_MGMT, "mgmt", "nicmgmt", 1, 0, 5);
        const char* const nics[] = {"mgmt_bp1", "mgmt_bp2", "mgmt_bp3", "mgmt_bp"};
        for (int n = 1; n <= 4; ++n) {
            addIntfc(Hal::SW_MGMT, "7." + std::to_string(n), nics[n - 1], 1, n == 1 ? 1 : 0, 10 + n);
        }
        setSlot2Of4Counters(0);
    }
    static void setSlot2Of4Counters(uint64_t plus) {
        fakeMgmtIf().counters["mgmt"] = counters(100 + plus);
        for (int k = 0; k < 4; ++k) {
            fakeMgmtIf().bpCounters[k] = counters(200 + 100 * k + plus);
        }
    }
    // Counters base, base + 1, ... base + 10 in record order.
    static Hal::_mgmt_if_counter_stat counters(uint64_t base) {
        Hal::_mgmt_if_counter_stat c;
        uint64_t* f[] = {&c.pkts_in,   &c.bytes_in,   &c.pkts_out, &c.bytes_out, &c.mcast_in,  &c.mcast_out,
                         &c.errors_in, &c.errors_out, &c.drops_in, &c.drops_out, &c.collisions};
        for (int i = 0; i < 11; ++i) {
            *f[i] = base + static_cast<uint64_t>(i);
        }
        return c;
    }
    static MgmtTexts counterTexts(uint64_t base) {
        MgmtTexts out;
        for (int i = 0; i < 11; ++i) {
            out.push_back(base == 0 ? "0" : std::to_string(base + static_cast<uint64_t>(i)));
        }
        return out;
    }
    // A row's counter columns as text, in record order.
    static MgmtTexts countersOf(const VelkRow& r) {
        static const char* const kCols[] = {
            "counters.pkts_in",  "counters.bytes_in",   "counters.pkts_out", "counters.bytes_out",
            "counters.mcast_in", "counters.mcast_out",  "counters.errors_in", "counters.errors_out",
            "counters.drops_in", "counters.drops_out", "counters.collisions",
        };
        MgmtTexts out;
        for (const char* c : kCols) {
            auto v = r.values.find(c);
            out.push_back(v == r.values.end() ? "(none)" : v->second);
        }
        return out;
    }
    // Every column this table never writes reads 0.
    static void expectUnwrittenZero(const VelkRow& r, const std::string& what) {
        EXPECT_EQ(45u, r.values.size()) << what;
        for (const auto& v : r.values) {
            const std::string& col = v.first;
            if (col == "pause_active" || col == "wire_speed" || col == "resets" || col.compare(0, 3, "rx_") == 0 ||
                col.compare(0, 3, "tx_") == 0) {
                EXPECT_EQ("0", v.second) << what << " " << col;
            }
        }
    }
    static VelkTable table() { return HalTest::readVelkTable("interface_stat"); }
    static MgmtTexts rowNames(const VelkTable& t) {
        MgmtTexts out;
        for (const VelkRow& r : t.rows) {
            out.push_back(r.at("name"));
        }
        return out;
    }
};

// Slot 2 of a 4-slot chassis: the front interface and the four backplane
// ports in that order, each refreshed on every update from its own source;
// the bare "mgmt_bp" is the last port.
TEST_F(VelkMgmtIf, BladeRowsComeFromTheirCounters) {
    slot2Of4();
    for (uint64_t plus : {0, 1000}) {
        setSlot2Of4Counters(plus);
        ASSERT_EQ(0, Velk::updateMgmtIf());
        VelkTable t = table();
        ASSERT_TRUE(t.found);
        EXPECT_EQ((MgmtTexts{"2/mgmt", "2/7.1", "2/7.2", "2/7.3", "2/7.4"}), rowNames(t));
        std::map<std::string, VelkRow> rows = t.byName();
        EXPECT_EQ(counterTexts(100 + plus), countersOf(rows["2/mgmt"])) << plus;
        EXPECT_EQ("5", rows["2/mgmt"].at("if_index"));
        EXPECT_EQ("0", rows["2/mgmt"].at("hidden"));
        for (int k = 0; k < 4; ++k) {
            std::string name = "2/7." + std::to_string(k + 1);
            EXPECT_EQ(counterTexts(200 + 100 * k + plus), countersOf(rows[name])) << name << " " << plus;
            EXPECT_EQ(std::to_string(11 + k), rows[name].at("if_index")) << name;
            EXPECT_EQ(k == 0 ? "1" : "0", rows[name].at("hidden")) << name;
        }
        for (const VelkRow& r : t.rows) {
            expectUnwrittenZero(r, r.at("name"));
        }
    }
    EXPECT_EQ(2, fakeMgmtIf().faults.calls("getstats"));
    EXPECT_TRUE(log.messages().empty());
}

// The front rule on a single box: switch 1, owner code 1 or 5, an owner
// NIC that begins with "nic". A nameless interface gets a row at the build
// that updates pass by.
TEST_F(VelkMgmtIf, FrontInterfacesByOwnerAndNic) {
    struct {
        Hal::SwitchName sw;
        const char* name;
        const char* nic;
        uint32_t owner;
    } const intfcs[] = {
        {Hal::SW_MGMT, "mgmt", "nicmgmt", 1}, {Hal::SW_MGMT, "1.1", "nic1.1", 5},
        {Hal::SW_MGMT, "1.2", "nic1.2", 3},   {Hal::SW_MGMT, "1.3", "ni", 1},
        {Hal::SW_MGMT, "1.4", "eth0", 1},     {Hal::SW_MGMT, "1.5", "Nic1.5", 1},
        {Hal::SW_MGMT, "1.6", "nic", 6},      {Hal::SW_MGMT, "", "nicx", 1},
        {Hal::SW_PMX, "2.1", "nic2.1", 1},
    };
    for (const auto& i : intfcs) {
        addIntfc(i.sw, i.name, i.nic, i.owner);
    }
    fakeMgmtIf().counters["1.1"] = counters(10);
    fakeMgmtIf().counters["mgmt"] = counters(20);
    ASSERT_EQ(0, Velk::updateMgmtIf());
    VelkTable t = table();
    EXPECT_EQ((MgmtTexts{"", "1.1", "mgmt"}), rowNames(t));
    std::map<std::string, VelkRow> rows = t.byName();
    EXPECT_EQ(counterTexts(10), countersOf(rows["1.1"]));
    EXPECT_EQ(counterTexts(20), countersOf(rows["mgmt"]));
    EXPECT_EQ(counterTexts(0), countersOf(rows[""]));
    EXPECT_EQ(2, fakeMgmtIf().faults.calls("getstats"));
    EXPECT_EQ(0, fakeMgmtIf().faults.calls("getbpstats"));
}

// Only a bladed chassis with slots has backplane rows and a backplane
// pass; any value of "isBladedChassis" but "false" means bladed.
TEST_F(VelkMgmtIf, BackplaneOnlyOnABladedChassisWithSlots) {
    struct {
        const char* value;  // null: absent
        uint16_t total;
        MgmtTexts rows;
    } const cases[] = {
        {nullptr, 2, {"3/mgmt"}},
        {"false", 2, {"3/mgmt"}},
        {"true", 0, {"3/mgmt"}},
        {"False", 2, {"3/mgmt", "3/7.1", "3/7.2"}},
        {"", 2, {"3/mgmt", "3/7.1", "3/7.2"}},
    };
    for (const auto& c : cases) {
        startOver();
        fakePlatform().slot = 3;
        fakePlatform().totalSlots = c.total;
        if (c.value != nullptr) {
            fakeAttrs().attrs["isBladedChassis"] = c.value;
        }
        addIntfc(Hal::SW_MGMT, "mgmt", "nicmgmt", 1);
        addIntfc(Hal::SW_MGMT, "7.1", "mgmt_bp1", 1);
        addIntfc(Hal::SW_MGMT, "7.2", "mgmt_bp", 1);
        fakeMgmtIf().bpCounters[0] = counters(70);
        fakeMgmtIf().bpCounters[1] = counters(80);
        std::string what = c.value != nullptr ? std::string("\"") + c.value + "\"" : "absent";
        ASSERT_EQ(0, Velk::updateMgmtIf()) << what;
        VelkTable t = table();
        EXPECT_EQ(c.rows, rowNames(t)) << what;
        bool backplane = c.rows.size() > 1;
        EXPECT_EQ(backplane ? 2 : 0, fakeMgmtIf().faults.calls("getbpstats")) << what;
        if (backplane) {
            EXPECT_EQ(counterTexts(70), countersOf(t.byName()["3/7.1"])) << what;
            EXPECT_EQ(counterTexts(80), countersOf(t.byName()["3/7.2"])) << what;
        }
    }
}

// The first build fixes the rows: a backplane port found outside switch 1,
// or owned otherwise, has a row that no update refreshes; an interface
// added later has none (its counters are still asked for); one removed
// keeps what was last written.
TEST_F(VelkMgmtIf, RowsAreFixedByTheFirstBuild) {
    bladed(1, 3);
    addIntfc(Hal::SW_MGMT, "mgmt", "nicmgmt", 1);
    addIntfc(Hal::SW_MGMT, "7.1", "mgmt_bp1", 1);
    addIntfc(Hal::SW_PMX, "7.2", "mgmt_bp2", 1);
    addIntfc(Hal::SW_MGMT, "7.3", "mgmt_bp", 5);
    HalTest::FakeMgmtIfSvc& mgmt = fakeMgmtIf();
    mgmt.counters["mgmt"] = counters(10);
    for (int k = 0; k < 3; ++k) {
        mgmt.bpCounters[k] = counters(100 * (k + 1));
    }
    ASSERT_EQ(0, Velk::updateMgmtIf());
    VelkTable t = table();
    EXPECT_EQ((MgmtTexts{"1/mgmt", "1/7.1", "1/7.2", "1/7.3"}), rowNames(t));
    EXPECT_EQ(counterTexts(100), countersOf(t.byName()["1/7.1"]));
    EXPECT_EQ(counterTexts(0), countersOf(t.byName()["1/7.2"]));
    EXPECT_EQ(counterTexts(0), countersOf(t.byName()["1/7.3"]));
    EXPECT_EQ(1, mgmt.faults.calls("getbpstats"));

    addIntfc(Hal::SW_MGMT, "mgmt2", "nicmgmt2", 1);
    fakeSwitch().switches[Hal::SW_MGMT].intfcs.erase("mgmt");
    mgmt.counters["mgmt"] = counters(20);
    mgmt.counters["mgmt2"] = counters(30);
    ASSERT_EQ(0, Velk::updateMgmtIf());
    t = table();
    EXPECT_EQ((MgmtTexts{"1/mgmt", "1/7.1", "1/7.2", "1/7.3"}), rowNames(t));
    EXPECT_EQ(counterTexts(10), countersOf(t.byName()["1/mgmt"]));
    EXPECT_EQ(2, mgmt.faults.calls("getstats"));  // "mgmt" once, then "mgmt2"
}

// The null switch service: a table without rows, each call's block cut
// short with a notice, and success.
TEST_F(VelkMgmtIf, NullSwitchServicePublishesNoRows) {
    HalTest::resetAll();
    HalTest::config().fakes = true;
    HalTest::config().sw = [] { return new Hal::NullSwSvc; };
    HalSvcs::initAll(HalTest::kTestKey);
    ASSERT_EQ(0, Velk::updateMgmtIf());
    ASSERT_EQ(0, Velk::updateMgmtIf());
    VelkTable t = table();
    EXPECT_TRUE(t.found);
    EXPECT_TRUE(t.rows.empty());
    EXPECT_EQ((MgmtTexts{"012a0005:5: Velk::initMgmtIf: HAL Svc not supported",
                         "012a0005:5: Velk::updateMgmtIf: HAL Svc not supported",
                         "012a0005:5: Velk::updateMgmtIf: HAL Svc not supported"}),
              log.messages());
}

// A service that fails part way through an update: the rows before it are
// refreshed, the rest keep their values, and the update succeeds.
TEST_F(VelkMgmtIf, UpdateStopsAtAFailingServiceAndKeepsTheRest) {
    struct {
        Fault fault;
        const char* line;
    } const cases[] = {
        {Fault::badParm, "012a0005:5: Velk::updateMgmtIf: HAL Svc error: getstats: unknown interface: 1.2"},
        {Fault::stdError, "012a0005:5: Velk::updateMgmtIf: HAL Svc error: getstats: unknown interface: 1.2"},
        {Fault::notSupported, "012a0005:5: Velk::updateMgmtIf: HAL Svc not supported"},
        {Fault::nonStandard, "012a0005:5: Velk::updateMgmtIf: HAL Unknown Exception"},
    };
    for (const auto& c : cases) {
        startOver();
        bladed(2, 2);
        for (const char* name : {"1.1", "1.2", "1.3"}) {
            addIntfc(Hal::SW_MGMT, name, std::string("nic") + name, 1);
        }
        addIntfc(Hal::SW_MGMT, "7.1", "mgmt_bp1", 1);
        addIntfc(Hal::SW_MGMT, "7.2", "mgmt_bp", 1);
        HalTest::FakeMgmtIfSvc& mgmt = fakeMgmtIf();
        for (uint64_t plus : {0, 1000}) {
            mgmt.counters["1.1"] = counters(10 + plus);
            mgmt.counters["1.2"] = counters(20 + plus);
            mgmt.counters["1.3"] = counters(30 + plus);
            mgmt.bpCounters[0] = counters(40 + plus);
            mgmt.bpCounters[1] = counters(50 + plus);
            if (plus != 0) {
                mgmt.faults.set("getstats 1.2", c.fault, "getstats: unknown interface: 1.2");
            }
            ASSERT_EQ(0, Velk::updateMgmtIf()) << c.line;
        }
        std::map<std::string, VelkRow> rows = table().byName();
        EXPECT_EQ(counterTexts(1010), countersOf(rows["2/1.1"])) << c.line;
        EXPECT_EQ(counterTexts(20), countersOf(rows["2/1.2"])) << c.line;
        EXPECT_EQ(counterTexts(30), countersOf(rows["2/1.3"])) << c.line;
        EXPECT_EQ(counterTexts(40), countersOf(rows["2/7.1"])) << c.line;
        EXPECT_EQ(counterTexts(50), countersOf(rows["2/7.2"])) << c.line;
        EXPECT_EQ(MgmtTexts{c.line}, log.messages());
    }
}

// A service that fails part way through the build: the rows made before
// stay, the table is published, and later updates do not build again.
TEST_F(VelkMgmtIf, BuildStopsAtAFailingServiceAndPublishes) {
    struct {
        Fault fault;
        const char* line;
    } const cases[] = {
        {Fault::stdError, "012a0005:5: Velk::initMgmtIf: HAL Svc error: no chassis"},
        {Fault::notSupported, "012a0005:5: Velk::initMgmtIf: HAL Svc not supported"},
        {Fault::nonStandard, "012a0005:5: Velk::initMgmtIf: HAL Unknown Exception"},
    };
    for (const auto& c : cases) {
        startOver();
        slot2Of4();
        fakePlatform().faults.set("getChassisTotalSlots", c.fault, "no chassis", 1);
        ASSERT_EQ(0, Velk::updateMgmtIf()) << c.line;
        ASSERT_EQ(0, Velk::updateMgmtIf()) << c.line;
        VelkTable t = table();
        EXPECT_EQ(MgmtTexts{"2/mgmt"}, rowNames(t)) << c.line;
        EXPECT_EQ(counterTexts(100), countersOf(t.rows.at(0))) << c.line;
        EXPECT_EQ(MgmtTexts{c.line}, log.messages());
    }
}

// The index the configuration daemon reports goes into that row alone and
// stays there; a name without a row changes nothing; a long name is cut in
// its column and found by its full text.
TEST_F(VelkMgmtIf, InterfaceIndexFromTheDaemon) {
    velk_set_if_index("2/mgmt", nullptr, 3);  // no table yet: nothing to do
    slot2Of4();
    const std::string longName(68, 'x');
    addIntfc(Hal::SW_MGMT, longName, "nic" + longName, 1, 0, 40);
    fakeMgmtIf().counters[longName] = counters(60);
    ASSERT_EQ(0, Velk::updateMgmtIf());
    const VelkTable before = table();

    Hal::Intfc rec = fakeSwitch().switches[Hal::SW_MGMT].intfcs["7.1"];
    rec.ifIndex = 9;
    velk_set_if_index("2/7.1", &rec, 9);
    velk_set_if_index("2/7.9", &rec, 9);
    velk_set_if_index("7.2", nullptr, 9);
    VelkTable after = table();
    ASSERT_EQ(before.rows.size(), after.rows.size());
    for (std::size_t i = 0; i < after.rows.size(); ++i) {
        std::vector<unsigned char> want = before.rows[i].bytes;
        if (after.rows[i].at("name") == "2/7.1") {
            want[64] = 9;
            want[65] = want[66] = want[67] = 0;
        }
        EXPECT_EQ(want, after.rows[i].bytes) << after.rows[i].at("name");
    }

    const std::string longRow = "2/" + longName;
    velk_set_if_index(longRow, nullptr, 41);
    velk_set_if_index(longRow.substr(0, 63), nullptr, 42);
    setSlot2Of4Counters(1000);
    fakeMgmtIf().counters[longName] = counters(1060);
    ASSERT_EQ(0, Velk::updateMgmtIf());
    std::map<std::string, VelkRow> rows = table().byName();
    EXPECT_EQ("9", rows["2/7.1"].at("if_index"));
    EXPECT_EQ(counterTexts(1200), countersOf(rows["2/7.1"]));
    ASSERT_EQ(1u, rows.count(longRow.substr(0, 63)));
    const VelkRow& cut = rows[longRow.substr(0, 63)];
    EXPECT_EQ("41", cut.at("if_index"));
    EXPECT_EQ(counterTexts(1060), countersOf(cut));
    EXPECT_EQ(0, cut.bytes[63]);
}

// A build that fails leaves no segment, no mapping and no row behind, and
// the next update tries again from the start.
TEST_F(VelkMgmtIf, FailedBuildLeavesNothingAndIsRetried) {
    struct {
        const char* blocked;  // a regular file where a directory should be
        const char* line;
    } const cases[] = {
        {"/var/velk/blade", "012a0003:3: Velk::initMgmtIf: velk_publish error"},
        {"/var/velk/private", "012a0003:3: Velk::initMgmtIf: velk_create error"},
    };
    for (const auto& c : cases) {
        startOver();
        slot2Of4();
        root.write(c.blocked, "not a directory");
        EXPECT_EQ(-1, Velk::updateMgmtIf()) << c.blocked;
        EXPECT_EQ((MgmtTexts{c.line, "012a0003:3: Velk::updateMgmtIf: Error calling Velk::initMgmtIf(0xffffffff)"}),
                  log.messages());
        // Rows of the segment that is gone are no longer found.
        velk_set_if_index("2/mgmt", nullptr, 7);
        int mappings = HalTest::mappingCount();
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(-1, Velk::updateMgmtIf()) << c.blocked;
        }
        EXPECT_EQ(mappings, HalTest::mappingCount()) << c.blocked;
        EXPECT_TRUE(mgmtimap.empty()) << c.blocked;
        EXPECT_FALSE(exists(bladeFile("hal_mgmt_if"))) << c.blocked;

        ASSERT_EQ(0, std::remove(root.file(c.blocked).c_str()));
        log.clear();
        EXPECT_EQ(0, Velk::updateMgmtIf()) << c.blocked;
        EXPECT_EQ(5u, table().rows.size()) << c.blocked;
        EXPECT_TRUE(log.messages().empty()) << c.blocked;
    }
}

// A row the statistics library cannot make is logged under its name and
// left out; the others are made and the build succeeds.
TEST_F(VelkMgmtIf, RowThatCannotBeMadeIsLeftOut) {
    slot2Of4();
    velk_test_fail_row_create(1);
    ASSERT_EQ(0, Velk::updateMgmtIf());
    EXPECT_EQ((MgmtTexts{"012a0003:3: Velk::initrows: row create failure",
                         "012a0003:3: Velk::initMgmtIf: mgmt_if_stat_table 2/7.1 row create failure"}),
              log.messages());
    VelkTable t = table();
    EXPECT_EQ((MgmtTexts{"2/mgmt", "2/7.2", "2/7.3", "2/7.4"}), rowNames(t));
    EXPECT_EQ(0u, mgmtimap.count("2/7.1"));
    EXPECT_EQ(counterTexts(300), countersOf(t.byName()["2/7.2"]));
}

}  // namespace
