/*
 * Exercises the LOP platform sensor service against a simulated daemon. A test seeds object
 * replies, builds a trimmed service through the fixture, runs getSensorData passes and checks the
 * rows, log lines and LOP gets they produce. SensorPass covers record parsing, limits, faults and
 * local-only passes, and ObjectTable checks the table each platform rule builds. Summaries writes
 * records straight into the table and checks the fan, CPU, temperature and power queries. The last
 * test runs passes, queries, alerts and pruning on three threads at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>

#include "LopSensFixture.h"
#include "dev/sock/TrelldClientSockErr.h"

namespace {

using namespace LopSensTest;
using Hal::LopSensObj;
using Hal::SensorSvc;
using HalSim::alertRecord;
using HalSim::tempRecord;

typedef SensorSvc::SensorDataCollection Rows;

// One limit row reduced to the fields the tests compare. The operator<< below lets gtest print
// both vectors when an EXPECT_EQ fails.
struct Limit {
    uint32_t idx;
    uint8_t range;
    int32_t value;
    bool operator==(const Limit& o) const { return idx == o.idx && range == o.range && value == o.value; }
};

std::ostream& operator<<(std::ostream& os, const Limit& l) {
    return os << "{" << l.idx << ", " << int(l.range) << ", " << l.value << "}";
}

std::vector<Limit> limitsOf(const Rows& rows) {
    std::vector<Limit> out;
    for (const auto& l : rows.limits) {
        out.push_back({l.action_idx, l.limit_range, l.limit_value});
    }
    return out;
}

class SensorPass : public Fixture {
protected:
    // Each call fills fresh Rows, so a result holds only the rows of that one pass.
    Rows pass(bool localOnly = false) {
        Rows rows;
        svc->getSensorData(rows, localOnly);
        return rows;
    }
};

TEST_F(SensorPass, FirstPassReadsTheFullRecordLaterPassesTheAlert) {
    // Object 35: a blade inlet temperature.
    addSensorObject(daemon, 35, kOwn, lopBytes(tempRecord(-5, {-10, 40}, {0x8, 0x2, 0x4}, 2, 1)),
                    alertRecord(30, 0x4, 5));
    makeSvc(Hal::kGalmuthSensRules, {35});
    Rows first = pass();
    ASSERT_EQ(1u, first.infos.size());
    EXPECT_STREQ("bld_inlet_temp_1", first.infos[0].key);
    EXPECT_EQ(5, first.infos[0].subsys);
    EXPECT_STREQ("name", first.infos[0].field);
    EXPECT_STREQ("Blade in 1", first.infos[0].field_desc);
    ASSERT_EQ(1u, first.measurements.size());
    EXPECT_EQ(-5, first.measurements[0].value);
    EXPECT_STREQ("temperature", first.measurements[0].value_desc);
    EXPECT_STREQ("TALVO_NOMINAL_CONDITION|", first.measurements[0].cur_action);
    EXPECT_EQ(0u, first.measurements[0].timestamp);
    // -12 and 42 are the thresholds -10 and 40 moved outward by the hysteresis of 2 that the same
    // limit row carries.
    EXPECT_EQ((std::vector<Limit>{{0, 0, -12}, {2, 2, 42}}), limitsOf(first));
    EXPECT_STREQ("TALVO_LOG_TO_FILE|", first.limits[0].actions);
    EXPECT_EQ(2, first.limits[0].hysteresis);
    ASSERT_EQ(1u, first.statuses.size());
    EXPECT_STREQ("Good", first.statuses[0].status_desc);
    EXPECT_EQ(1u, first.statuses[0].status);
    EXPECT_TRUE(svc->isCollected());

    // The second pass asks only sub-object 1. Its value 30 and action bit 0x4 replace the
    // measurement and the alert state, while the limits stay those of the first pass.
    Rows second = pass();
    ASSERT_EQ(1u, second.measurements.size());
    EXPECT_EQ(30, second.measurements[0].value);
    EXPECT_STREQ("TALVO_ALARM_CRITICAL|", second.measurements[0].cur_action);
    EXPECT_EQ(limitsOf(first), limitsOf(second));
    EXPECT_EQ(0x4u, svc->table().at(35).alertState);
    typedef std::tuple<uint16_t, uint8_t, uint8_t> Get;
    EXPECT_EQ((std::vector<Get>{Get(35, kOwn, 0), Get(35, kOwn, 1)}), gets());
}

TEST_F(SensorPass, RecordShapes) {
    // Each case gives a record, the expected limit rows, the expected current action and whether
    // the object ends up cached. For example, "none nominal" with thresholds 10 and 50 and
    // hysteresis 1 yields 9 and 11 around 10 and 51 above 50. "wrapping sums" with hysteresis -128
    // yields -128-(-128)=0 and 127+(-128)=-1.
    const struct {
        const char* what;
        Hal::xTEMP_SENSOR_OBJECT rec;
        std::vector<Limit> limits;
        const char* curAction;
        bool cached;
    } cases[] = {
        // State word 0 of all ones carries the unused bit too.
        {"no states", tempRecord(20, {}, {}, 1, 0), {}, "", false},
        {"none nominal",
         tempRecord(20, {10, 50}, {0x8, 0x0, 0x4}, 1, 1),
         {{0, 3, 9}, {1, 3, 11}, {2, 3, 51}},
         "NONE",
         true},
        {"current state out of range", tempRecord(20, {}, {0x2}, 1, 9), {}, "UNKNOWN", true},
        {"unused record", tempRecord(20, {10}, {0x01000008, 0x2}, 1, 1), {}, "", false},
        {"wrapping sums",
         tempRecord(20, {-128, 127}, {0x8, 0x2, 0x4}, -128, 1),
         {{0, 0, 0}, {2, 2, -1}},
         "TALVO_NOMINAL_CONDITION|",
         true},
        {"seven states",
         tempRecord(1, {1, 2, 3, 4, 5, 6}, {0x2, 8, 8, 8, 8, 8, 8}, 0, 0),
         {{1, 2, 1}, {2, 2, 2}, {3, 2, 3}, {4, 2, 4}, {5, 2, 5}, {6, 2, 6}},
         "TALVO_NOMINAL_CONDITION|",
         true},
    };
    // Every case reuses object 35 in the daemon and builds a new service. The log is never
    // cleared, so the read-fault check also covers all earlier cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        addSensorObject(daemon, 35, kOwn, lopBytes(c.rec), alertRecord(0, 0, 5));
        makeSvc(Hal::kGalmuthSensRules, {35});
        Rows rows = pass();
        EXPECT_EQ(c.limits, limitsOf(rows));
        EXPECT_EQ(c.cached, (svc->table().at(35).flags & LopSensObj::cached) != 0);
        if (c.cached) {
            ASSERT_EQ(1u, rows.measurements.size());
            EXPECT_STREQ(c.curAction, rows.measurements[0].cur_action);
        } else {
            // An uncached object gives no rows and logs no fault. The next pass again asks for
            // sub-object 0, the full record, rather than the alert.
            EXPECT_TRUE(rows.infos.empty() && rows.measurements.empty() && rows.statuses.empty());
            EXPECT_FALSE(log.has("Sensor read fault"));
            pass();
            EXPECT_EQ(0, std::get<2>(gets().back()));
        }
    }
}

TEST_F(SensorPass, LimitSumsWrapAt32Bits) {
    makeSvc(Hal::kGalmuthSensRules, {306});
    Rows rows;
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    // The record goes straight to addmVoltSensorData without the daemon. With hysteresis 1,
    // INT32_MIN minus 1 comes back as INT32_MAX and INT32_MAX plus 1 as INT32_MIN.
    svc->addmVoltSensorData(svc->table().at(306), rows,
                            HalSim::mVoltRecord(0, {kMin, kMax}, {0x8, 0x2, 0x4}, 1, 1));
    EXPECT_EQ((std::vector<Limit>{{0, 0, kMax}, {2, 2, kMin}}), limitsOf(rows));
}

TEST_F(SensorPass, KeysAreCutTo31Characters) {
    addSensorObject(daemon, 35, kOwn, lopBytes(tempRecord(20, {}, {0x2}, 1, 0)), alertRecord(0, 0, 5));
    makeSvc(Hal::kGalmuthSensRules, {35});
    // A 40-character name set after construction comes back as its first 31 characters in every
    // row kind.
    svc->table().at(35).name = std::string(40, 'k');
    Rows rows = pass();
    EXPECT_EQ(std::string(31, 'k'), rows.infos.at(0).key);
    EXPECT_EQ(std::string(31, 'k'), rows.measurements.at(0).key);
    EXPECT_EQ(std::string(31, 'k'), rows.statuses.at(0).key);
}

TEST_F(SensorPass, SupplyStatusLayoutsAndUnpluggedSupplies) {
    daemon.setAnswer(97, kOwn, 0, {0, 0, HalSim::psuStatusRecord(5, 39)});
    daemon.setAnswer(97, kOwn, 1, {0, 0, alertRecord(7, 0x2, 8)});
    makeSvc(Hal::kUlvarethSensRules, {97});
    Rows rows = pass();
    // Supply status object 97 adds no rows, and both recorded gets ask for sub-object 0.
    EXPECT_TRUE(rows.infos.empty() && rows.measurements.empty() && rows.statuses.empty());
    typedef std::tuple<uint16_t, uint8_t, uint8_t> Get;
    EXPECT_EQ((std::vector<Get>{Get(97, kOwn, 0), Get(97, kOwn, 0)}), gets());
    std::vector<SensorSvc::PwrStatus> pwr;
    svc->getChassisPwr(pwr);
    ASSERT_EQ(1u, pwr.size());
    EXPECT_EQ(0u, pwr[0].status);  // 5: present, output good, input bad
    // A second pass moves the supply's summary status from 0 to 1.
    pass();
    svc->getChassisPwr(pwr);
    EXPECT_EQ(1u, pwr.at(0).status);

    HalSim::setPsuModel(daemon, 1, "PWS-1K1");
    // Slot 2 gets an empty model, so 277 and 313, both in slot 2, are skipped with a debug line,
    // while 261 in slot 1 gives the only info row. The logged names are the 32-character
    // descriptions.
    HalSim::setPsuModel(daemon, 2, "");
    HalSim::addSensorObject(daemon, 261, kOwn, lopBytes(HalSim::mVoltRecord(90000, {}, {0x2}, 0, 0)),
                            alertRecord(0, 0, 8));
    makeSvc(Hal::kGalmuthSensRules, {261, 277, 313});
    rows = pass();
    EXPECT_EQ(1u, rows.infos.size());
    EXPECT_EQ((std::vector<std::string>{
                  "PSU is not plugged in slot 2. Skip sensor Power supply #2 spec. minimum AC",
                  "PSU is not plugged in slot 2. Skip sensor Power supply #2 meas. DC input c"}),
              log.with(Hal::LOG_LVL_DEBUG, "PSU is not plugged"));
}

TEST_F(SensorPass, FaultsOfOneObjectAndOfThePass) {
    addSensorObject(daemon, 17, kOwn, lopBytes(HalSim::voltRecord(5000, {}, {0x2}, 0, 0)),
                    alertRecord(0, 0, 6));
    // Object 18 is added with '%' and is the only one logged as a read fault. The other two still
    // give rows, and the pass still counts as collected.
    addSensorObject(daemon, 18, kOwn, lopBytes(HalSim::voltRecord(12000, {}, {0x2}, 0, 0)),
                    alertRecord(0, 0, 6), '%');
    addSensorObject(daemon, 19, kOwn, lopBytes(HalSim::voltRecord(3300, {}, {0x2}, 0, 0)),
                    alertRecord(0, 0, 6));
    makeSvc(Hal::kGalmuthSensRules, {17, 18, 19});
    Rows rows = pass();
    EXPECT_EQ(2u, rows.infos.size());
    EXPECT_EQ(std::vector<std::string>{"Sensor read fault for Blade 12V standby voltage"},
              log.with(Hal::LOG_LVL_ERR));
    EXPECT_TRUE(svc->isCollected());

    // A failure of the SEEPROM device on the third object ends the pass.
    HalSim::setPsuModel(daemon, 1, "PWS-1K1");
    daemon.setAnswer(244, kOwn, 0, HalSim::codedFailure(5));
    makeSvc(Hal::kGalmuthSensRules, {17, 19, 261});
    rows = pass();
    EXPECT_EQ(2u, rows.infos.size());
    EXPECT_FALSE(svc->isCollected());
    // Rows made before the failure are kept, the new service is not marked collected, and one
    // warning carries the error.
    EXPECT_EQ(1u, log.with(Hal::LOG_LVL_WARNING, "getSensorData err: ").size());

    // With the daemon stopped, the socket error reaches the caller and the service stays
    // uncollected.
    daemon.stop();
    EXPECT_THROW(pass(), TrelldClientSockErr);
    EXPECT_FALSE(svc->isCollected());
}

TEST_F(SensorPass, LocalOnlySkipsChassisObjects) {
    // With object 102 answering 1, the Ulvareth table gives own-node names a "2/" prefix, as the
    // key checked below shows. Fan 7 sits on the chassis node, so the local-only pass skips it and
    // names it in a debug line.
    daemon.setAnswer(102, kOwn, 0, {0, 0, {1}});
    addSensorObject(daemon, 7, kZrq, lopBytes(HalSim::fanRecord(3000, {}, {0x2}, 0, 0)),
                    alertRecord(0, 0, 6));
    addSensorObject(daemon, 138, kOwn, lopBytes(tempRecord(40, {}, {0x2}, 0, 0)), alertRecord(0, 0, 5));
    makeSvc(Hal::kUlvarethSensRules, {7, 138});
    Rows rows = pass(true);
    ASSERT_EQ(1u, rows.infos.size());
    EXPECT_STREQ("2/bld_cpu_temp", rows.infos[0].key);
    EXPECT_EQ(2u, log.with(Hal::LOG_LVL_DEBUG, "getSensorData: sensor type ").size());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "getSensorData: sensor type 1 id 0x7"));
}

TEST_F(SensorPass, FanFailuresReadAsSpeedZero) {
    // Fan 7's full record comes back with '%' in the reply. The pass gives no rows, but the object
    // is cached and flagged fanFault, and the fan summary reads status 0 and speed 0.
    daemon.setAnswer(7, kOwn, 0, {0, '%', lopBytes(HalSim::fanRecord(4000, {900}, {0x4, 0x2}, 10, 1))});
    daemon.setAnswer(7, kOwn, 1, {0, 0, alertRecord(2400, 0x2, 6)});
    makeSvc(Hal::kUlvarethSensRules, {7});
    Rows rows = pass();
    EXPECT_TRUE(rows.infos.empty());
    // `fan` stays valid across later passes because a std::map reference lives as long as its
    // entry is not erased.
    const LopSensObj& fan = svc->table().at(7);
    EXPECT_EQ(LopSensObj::local | LopSensObj::cached | LopSensObj::fanFault, fan.flags);
    std::vector<SensorSvc::FanStatus> fans;
    svc->getChassisFan(fans);
    ASSERT_EQ(1u, fans.size());
    EXPECT_EQ(0u, fans[0].status);
    EXPECT_EQ(0u, fans[0].fan_speed);

    // The next pass reads the alert value 2400. fanFault is cleared and the summary returns to
    // status 1.
    rows = pass();
    EXPECT_EQ(2400, rows.measurements.at(0).value);
    EXPECT_TRUE(rows.limits.empty());
    EXPECT_EQ(0u, fan.flags & LopSensObj::fanFault);
    svc->getChassisFan(fans);
    EXPECT_EQ(1u, fans.at(0).status);

    // An empty alert reply gives value 0 with the status still "Good". It also logs one read-fault
    // error and sets fanFault again, so the summary drops to 0.
    daemon.setAnswer(7, kOwn, 1, HalSim::emptyReply());
    log.clear();
    rows = pass();
    EXPECT_EQ(0, rows.measurements.at(0).value);
    EXPECT_STREQ("Good", rows.statuses.at(0).status_desc);
    EXPECT_EQ(1u, log.with(Hal::LOG_LVL_ERR, "Sensor read fault for ").size());
    EXPECT_NE(0u, fan.flags & LopSensObj::fanFault);
    svc->getChassisFan(fans);
    EXPECT_EQ(0u, fans.at(0).status);
}

using ObjectTable = Fixture;

// Under Galmuth every object sits on kOwn with its id as key, no "/" in its name and a description
// of at most 32 characters. psuSlot gives slots 1 and 2 for supply objects and 0 for the others
// checked.
TEST_F(ObjectTable, SlotDecidesNamesAndNodes) {
    OpenSvc box(Hal::kGalmuthSensRules, *lop, *seeprom);
    EXPECT_EQ(230u, box.table().size());
    EXPECT_EQ(42u, box.psuTable().size());
    for (const auto& kv : box.table()) {
        EXPECT_EQ(kOwn, kv.second.node) << kv.first;
        EXPECT_EQ(kv.first, kv.second.id);
        EXPECT_EQ(std::string::npos, kv.second.name.find('/'));
        EXPECT_LE(kv.second.desc.size(), 32u);
    }
    EXPECT_EQ("bld_cpu_temp", box.table().at(138).name);
    EXPECT_EQ(1, box.psuSlot(261));
    EXPECT_EQ(1, box.psuSlot(306));
    EXPECT_EQ(2, box.psuSlot(277));
    EXPECT_EQ(2, box.psuSlot(313));
    EXPECT_EQ(0, box.psuSlot(97));
    EXPECT_EQ(0, box.psuSlot(365));
    EXPECT_EQ(0, box.psuSlot(305));
    EXPECT_TRUE(Hal::LopSensorHlprs::instance().validateSensorObjects(box));

    // Under Ulvareth with object 102 answering 1, the 15 objects on the kZrq node keep plain names
    // and no flags, and all others are flagged local. Some chassis-named objects, such as 160,
    // still stay on kOwn.
    daemon.setAnswer(102, kOwn, 0, {0, 0, {1}});
    OpenSvc blade(Hal::kUlvarethSensRules, *lop, *seeprom);
    std::size_t chassis = 0;
    for (const auto& kv : blade.table()) {
        const LopSensObj& o = kv.second;
        bool prefixed = o.name.compare(0, 2, "2/") == 0;
        if (o.node == kZrq) {
            ++chassis;
            EXPECT_FALSE(prefixed) << o.name;
            EXPECT_EQ(0u, o.flags);
        } else {
            EXPECT_EQ(LopSensObj::local, o.flags);
        }
    }
    EXPECT_EQ(15u, chassis);
    EXPECT_EQ("2/bld_cpu_temp", blade.table().at(138).name);
    EXPECT_EQ("2/pws_1_meas_inlet", blade.table().at(267).name);
    EXPECT_EQ("cha_fan_1", blade.table().at(7).name);
    EXPECT_EQ("cha_zrq_1", blade.table().at(160).name);
    EXPECT_EQ("", blade.table().at(160).desc);
    for (uint16_t id : {160, 365, 366, 367, 368, 369, 370, 382, 383}) {
        EXPECT_EQ(kOwn, blade.table().at(id).node) << id;
    }
    EXPECT_EQ(Hal::SensorSvc::SENSOR_POWER, blade.table().at(309).type);
    EXPECT_EQ("Power supply #1 meas. DC input c", blade.table().at(309).desc);

    // redoTable restores the full 230 objects and 42 supply entries regardless of earlier
    // trimming.
    blade.redoTable();
    EXPECT_EQ(230u, blade.table().size());
    EXPECT_EQ(42u, blade.psuTable().size());
}

// Queries answered from records set in the table.
class Summaries : public Fixture {
protected:
    // A pass over an empty table runs first, because the summaries report nothing until a pass
    // completes, as NothingBeforeAFirstCompletePass shows. The full table is then rebuilt and
    // trimmed to `ids`.
    OpenSvc& collectedSvc(const Hal::LopPfmSensRules& rules, std::initializer_list<uint16_t> ids) {
        makeSvc(rules, {});
        Rows rows;
        svc->getSensorData(rows, false);
        svc->redoTable();
        svc->keepOnly(ids);
        return *svc;
    }
    template <class T>
    void cache(uint16_t id, const T& rec, uint32_t flags = 0) {
        LopSensObj& o = svc->table().at(id);
        std::memcpy(o.record, &rec, sizeof(rec));
        o.flags |= LopSensObj::cached | flags;
    }
    // A supply status record is a bare 16-bit word.
    void cacheStatus(uint16_t id, uint16_t status) { cache(id, status); }
};

TEST_F(Summaries, NothingBeforeAFirstCompletePass) {
    makeSvc(Hal::kGalmuthSensRules, {});
    // Each vector starts with two entries, so the empty results show that every query clears its
    // output even when it reports nothing.
    std::vector<SensorSvc::FanStatus> fans(2);
    std::vector<SensorSvc::CpuStatus> cpus(2);
    std::vector<SensorSvc::TempStatus> temps(2);
    std::vector<SensorSvc::PwrStatus> pwrs(2);
    svc->getChassisFan(fans);
    svc->getCpuInfo(cpus);
    svc->getChassisTemp(temps);
    svc->getChassisPwr(pwrs);
    EXPECT_TRUE(fans.empty() && cpus.empty() && temps.empty() && pwrs.empty());
}

TEST_F(Summaries, PowerWordsByPlatformRule) {
    struct Case {
        const Hal::LopPfmSensRules* rules;
        uint16_t word;
        std::array<uint32_t, 4> want;  // status, input, output, fan
    } cases[] = {
        {&Hal::kGalmuthSensRules, 0x1, {1, 2, 2, 1}},  {&Hal::kGalmuthSensRules, 0x3, {0, 2, 2, 0}},
        {&Hal::kGalmuthSensRules, 0x5, {0, 2, 2, 1}},  {&Hal::kGalmuthSensRules, 0x0, {2, 2, 2, 2}},
        {&Hal::kOstravinSensRules, 0x7, {1, 1, 1, 2}}, {&Hal::kOstravinSensRules, 0xF, {0, 1, 1, 2}},
        {&Hal::kUlvarethSensRules, 0x3, {0, 1, 0, 2}}, {&Hal::kUlvarethSensRules, 0x6, {2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        // The rule's first supply object holds the word. For example, Galmuth reads 0x1 as status
        // 1 with input and output 2, while Ostravin reads 0x7 as 1 with input and output 1.
        uint16_t id = c.rules->psus[0];
        collectedSvc(*c.rules, {id});
        cacheStatus(id, c.word);
        std::vector<SensorSvc::PwrStatus> pwrs;
        svc->getChassisPwr(pwrs);
        ASSERT_EQ(1u, pwrs.size());
        std::array<uint32_t, 4> got = {pwrs[0].status, pwrs[0].input_status, pwrs[0].output_status,
                                       pwrs[0].fan_status};
        EXPECT_EQ(c.want, got) << c.rules->platform << " 0x" << std::hex << c.word;
    }
    SensorSvc::PwrStatus p;
    p.fan_status = 9;
    // getPwrState fills status, input and output from the word but leaves fan_status at the 9 set
    // before.
    Hal::LopSensSvc::getPwrState(15, p);
    EXPECT_EQ((std::array<uint32_t, 4>{0, 1, 1, 9}),
              (std::array<uint32_t, 4>{p.status, p.input_status, p.output_status, p.fan_status}));
    std::string d;
    // 5 has bits 0 and 2 and prints D and P. 7 adds bit 1, which prints A in the third place. 0
    // prints four dots.
    Hal::LopSensSvc::getPwrDesc(7, d);
    EXPECT_EQ(".DAP", d);
    Hal::LopSensSvc::getPwrDesc(0, d);
    EXPECT_EQ("....", d);
    Hal::LopSensSvc::getPwrDesc(5, d);
    EXPECT_EQ(".D.P", d);
}

TEST_F(Summaries, FansAndCpus) {
    collectedSvc(Hal::kGalmuthSensRules, {239, 240, 241, 303});
    // Fans 239 and 240 read 800 and 801 against a threshold of 800, and only 801 gives status 1.
    // 241, flagged fanFault, gives 0.
    cache(239, HalSim::fanRecord(800, {800}, {0x4, 0x2}, 0, 1));
    cache(240, HalSim::fanRecord(801, {800}, {0x4, 0x2}, 0, 1));
    cache(241, HalSim::fanRecord(0, {800}, {0x4, 0x2}, 0, 1), LopSensObj::fanFault);
    cache(303, tempRecord(-3, {}, {0x2}, 0, 0));
    std::vector<SensorSvc::FanStatus> fans;
    svc->getChassisFan(fans);
    ASSERT_EQ(3u, fans.size());
    EXPECT_EQ(0u, fans[0].status);
    EXPECT_EQ(1u, fans[1].status);
    EXPECT_EQ(0u, fans[2].status);
    EXPECT_EQ(801u, fans[1].fan_speed);
    std::vector<SensorSvc::CpuStatus> cpus;
    // The CPU row takes its temperature from 303 and its fan speed from 240. Once 240 is dropped,
    // the speed reads 0.
    svc->getCpuInfo(cpus);
    ASSERT_EQ(1u, cpus.size());
    EXPECT_EQ(-3, cpus[0].temperature);
    EXPECT_EQ(801u, cpus[0].fan_speed);
    svc->drop(240);
    svc->getCpuInfo(cpus);
    ASSERT_EQ(1u, cpus.size());
    EXPECT_EQ(0u, cpus[0].fan_speed);

    // Ostravin gives no CPU row even though 303 is cached and still in the table.
    collectedSvc(Hal::kOstravinSensRules, {303});
    cache(303, tempRecord(50, {}, {0x2}, 0, 0));
    svc->getCpuInfo(cpus);
    EXPECT_TRUE(cpus.empty());
    EXPECT_EQ(1u, svc->table().size());
}

TEST_F(Summaries, TemperatureLimitsByPlatformRule) {
    const uint32_t kOff = Hal::kLopNoState;
    // States 0 and 1 used without an alarm bit, 2 to 6 unused.
    Hal::xTEMP_SENSOR_OBJECT quiet = tempRecord(33, {60, 70}, {0x1, 0x2, kOff, kOff, kOff, kOff, kOff}, 1, 1);
    Hal::xTEMP_SENSOR_OBJECT alarm2 = tempRecord(33, {60, 70, 80}, {0x1, 0x2, 0x4}, 1, 1);
    Hal::xTEMP_SENSOR_OBJECT alarm0 = tempRecord(33, {60}, {0x4, 0x2}, 1, 1);

    // Galmuth lists only the two objects with an alarm bit. 35, whose used states lack one, is
    // left out and leaves debug lines instead.
    collectedSvc(Hal::kGalmuthSensRules, {35, 40, 41});
    cache(35, quiet);
    cache(40, alarm2);
    cache(41, alarm0);
    std::vector<SensorSvc::TempStatus> temps;
    svc->getChassisTemp(temps);
    ASSERT_EQ(2u, temps.size());
    EXPECT_EQ("Blade out 2", temps[0].location);
    EXPECT_EQ(70u, temps[0].hi_limit);
    EXPECT_EQ(75u, temps[1].hi_limit);  // an alarm from state 0 has no threshold below it
    EXPECT_EQ(1, temps[0].chassis);
    EXPECT_EQ(0u, temps[0].lo_limit);
    EXPECT_EQ(33, temps[0].temperature);
    EXPECT_EQ(5u, log.with(Hal::LOG_LVL_DEBUG, "getChassisTemp: no action taken for Blade in 1").size());
    EXPECT_EQ(
        1u,
        log.with(Hal::LOG_LVL_DEBUG, "getChassisTemp: no actions for Blade in 1 (internal use only)").size());
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "obj id: 0x23 hi_limit: 75 idx: 0 u32Actions: 0x1"));

    log.clear();
    // Ostravin leaves 35 out too and logs only the internal-use line.
    collectedSvc(Hal::kOstravinSensRules, {35});
    cache(35, quiet);
    svc->getChassisTemp(temps);
    EXPECT_TRUE(temps.empty());
    EXPECT_EQ(std::vector<std::string>{"getChassisTemp: no actions for Blade in 1 (internal use only)"},
              log.with(Hal::LOG_LVL_DEBUG, "getChassisTemp"));

    log.clear();
    // Under Ulvareth with object 102 answering 2, the quiet record is listed anyway, with the
    // threshold of state 0. Eight warnings are logged, one of them carrying -1.
    daemon.setAnswer(102, kOwn, 0, {0, 0, {2}});
    collectedSvc(Hal::kUlvarethSensRules, {35});
    cache(35, quiet);
    svc->getChassisTemp(temps);
    ASSERT_EQ(1u, temps.size());
    EXPECT_EQ(60u, temps[0].hi_limit);  // threshold of the normal state, 0
    EXPECT_EQ(0, temps[0].chassis);     // local on a blade
    auto warnings = log.with(Hal::LOG_LVL_WARNING, "getChassisTemp");
    ASSERT_EQ(8u, warnings.size());
    EXPECT_EQ("getChassisTemp: wrong actions for Blade in 1", warnings[0]);
    EXPECT_NE(std::string::npos, warnings[3].find("-1"));
}

TEST_F(Summaries, TemperatureSubsystemsByPlatform) {
    Hal::xTEMP_SENSOR_OBJECT rec = tempRecord(20, {60}, {0x2, 0x4}, 0, 0);
    // 267: a supply's inlet; 52: mezzanine; 138: the CPU.
    const struct {
        const Hal::LopPfmSensRules* rules;
        std::vector<std::string> names;
    } cases[] = {
        {&Hal::kGalmuthSensRules, {"Blade out 1", "Power supply #1 meas. inlet temp"}},
        {&Hal::kOstravinSensRules, {"Blade out 1", "Mezz. out 1", "Power supply #1 meas. inlet temp"}},
        {&Hal::kUlvarethSensRules, {"Blade out 1", "Mezz. out 1"}},
    };
    for (const auto& c : cases) {
        // Every platform gets the same four objects and the same record, so only the rule decides
        // which become rows and whether they count as chassis.
        collectedSvc(*c.rules, {34, 52, 138, 267});
        for (uint16_t id : {34, 52, 138, 267}) {
            cache(id, rec);
        }
        std::vector<SensorSvc::TempStatus> temps;
        svc->getChassisTemp(temps);
        std::vector<std::string> names;
        for (const auto& t : temps) {
            names.push_back(t.location);
            EXPECT_EQ(c.rules == &Hal::kUlvarethSensRules ? 0 : 1, t.chassis);
        }
        EXPECT_EQ(c.names, names) << c.rules->platform;
    }
}

// Passes, queries, pushed alerts and pruning at once, as a host's threads
// may run them; run under ThreadSanitizer as well.
TEST_F(SensorPass, PassesQueriesAlertsAndPruningTogether) {
    // Every object is answered and all but 13 are declared supported, so the pruning at the end of
    // the alert thread removes only that one.
    HalSim::addAllSensorObjects(daemon, 0);
    svc.reset(new OpenSvc(Hal::kGalmuthSensRules, *lop, *seeprom));
    std::vector<uint16_t> supported;
    for (const auto& kv : svc->table()) {
        if (kv.first != 13) {
            supported.push_back(kv.first);
        }
    }
    setSupportedObjects(daemon, kOwn, supported);
    std::thread reader([&] {
        for (int i = 0; i < 3; ++i) {
            Rows rows;
            svc->getSensorData(rows, false);
        }
    });
    std::thread alerts([&] {
        std::string msg;
        for (int i = 0; i < 20; ++i) {
            // The status byte alternates 7 and 5 for supply 97 and 0 and 1 for object 160, so
            // every round changes their state while passes and queries read it.
            svc->processSensorAlert(
                HalSim::alertPacket(97, 0xFF, {static_cast<uint8_t>(i % 2 ? 7 : 5), 0, 0, 0, 1, 0, 0, 0}),
                false, msg);
            svc->processSensorAlert(HalSim::alertPacket(35, 0xFF, alertRecord(50, 8, 5)), false, msg);
            svc->processSensorAlert(
                HalSim::alertPacket(160, 0xFF, {static_cast<uint8_t>(i % 2), 0, 0, 0, 0, 0, 0, 0}), false,
                msg);
        }
        svc->removeUnsupportedSensorObjs();
    });
    std::vector<SensorSvc::TempStatus> temps;
    std::vector<SensorSvc::FanStatus> fans;
    std::vector<SensorSvc::PwrStatus> pwrs;
    std::vector<SensorSvc::CpuStatus> cpus;
    std::vector<unsigned short> ids;
    // The main thread runs every query in a loop while the pass and alert threads run.
    for (int i = 0; i < 100; ++i) {
        svc->getChassisTemp(temps);
        svc->getChassisFan(fans);
        svc->getChassisPwr(pwrs);
        svc->getCpuInfo(cpus);
        ids.clear();
        svc->getSensorAlertObjIds(ids);
    }
    reader.join();
    alerts.join();
    // After both threads finish, zrqPresent is stored as 1 and one more pass must complete over
    // the pruned table.
    lop->zrqPresent.store(1);
    Rows rows;
    svc->getSensorData(rows, false);
    EXPECT_TRUE(svc->isCollected());
    // Every object but the 16 status objects and the pruned one has rows.
    EXPECT_EQ(230u - 16u - 1u, rows.infos.size());
    svc->getChassisFan(fans);
    EXPECT_EQ(4u, fans.size());
}

}  // namespace
