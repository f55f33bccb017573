/*
 * Exercises SensorSvc::processSensorAlert and the pruning of unsupported sensor objects against
 * the simulated LOP. Each case builds a service from a rule set and a list of objects, then feeds
 * it an alert packet made from an object, an origin and a record. It checks the return value, the
 * message, the log lines and the reads the daemon saw. alertReads counts the sub-object-1 reads
 * that an alert triggers, and some cases first call getSensorData to fill the cached records that
 * alert handling reads or updates.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "LopSensFixture.h"

namespace {

using namespace LopSensTest;
using Hal::LopSensObj;
using Hal::SensorSvc;
using HalSim::alertPacket;
using HalSim::alertRecord;

class Alerts : public Fixture {
protected:
    bool alert(uint16_t obj, uint8_t origin, const LopBytes& record, std::string& msg,
               bool localOnly = false) {
        // localOnly defaults to false, so only the locality cases pass it.
        return svc->processSensorAlert(alertPacket(obj, origin, record), localOnly, msg);
    }
    // The sub-object-1 reads the daemon saw.
    std::size_t alertReads() {
        std::size_t n = 0;
        for (auto g : gets()) {
            // The third tuple element is the sub-object.
            n += std::get<2>(g) == 1;
        }
        return n;
    }
};

TEST_F(Alerts, MeasurementAlertsByStateWord) {
    addSensorObject(daemon, 35, kOwn, lopBytes(HalSim::tempRecord(20, {}, {0x2}, 0, 0)),
                    alertRecord(45, 8, 5));
    const struct {
        uint32_t state;
        std::vector<std::string> debug;
        std::vector<std::string> info;
        const char* msg;
        bool result;
    } cases[] = {
        {8,
         {"Received Sensor Alert: sensor id 0x23 slot 0xff"},
         {"Alert from sensor bld_inlet_temp_1: current reading -3 (C), new actions: TALVO_LOG_TO_FILE|"},
         "Blade in 1",
         true},
        {2, {}, {}, "Blade in 1", true},
        {0, {"Received Sensor Alert: sensor id 0x23 slot 0xff"}, {}, "as passed", false},
        {0x01000008, {}, {}, "as passed", true},
    };
    for (const auto& c : cases) {
        // A new service per case keeps state from an earlier alert from carrying over.
        makeSvc(Hal::kGalmuthSensRules, {35});
        log.clear();
        std::string msg = "as passed";
        // Per the table, state 8 is logged and reported with true, and 2 is reported silently.
        // State 0 logs only the debug line, returns false and leaves msg untouched. 0x01000008
        // returns true with no lines, so the high bits change the outcome even with 8 set.
        EXPECT_EQ(c.result, alert(35, 0xFF, alertRecord(-3, c.state, 5), msg)) << c.state;
        EXPECT_EQ(c.msg, msg) << c.state;
        EXPECT_EQ(c.debug, log.with(Hal::LOG_LVL_DEBUG, "Received Sensor Alert")) << c.state;
        EXPECT_EQ(c.info, log.with(Hal::LOG_LVL_INFO)) << c.state;
        // Every case triggers exactly one sub-object-1 read, of object 35 on the own node,
        // whatever the state.
        EXPECT_EQ(1u, alertReads());
        EXPECT_EQ(std::make_tuple(uint16_t(35), kOwn, uint8_t(1)), gets().at(0));
    }
}

TEST_F(Alerts, FanAlertTellsTheCachedSpeedAgainstItsThreshold) {
    addSensorObject(daemon, 239, kOwn, lopBytes(HalSim::fanRecord(700, {800}, {0x4, 0x2}, 0, 1)),
                    alertRecord(700, 4, 6));
    makeSvc(Hal::kGalmuthSensRules, {239});
    SensorSvc::SensorDataCollection rows;
    // Filling the cache first supplies the reading that the message is judged on.
    svc->getSensorData(rows, false);
    std::string msg;
    alert(239, 0xFF, alertRecord(5000, 4, 6), msg);
    // The message is judged on the cached reading, while the info line reports the 5000 rpm
    // carried by the alert.
    EXPECT_EQ("System fan 1: Bad", msg);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_INFO, "current reading 5000 (rpm), new actions: TALVO_ALARM_CRITICAL|"));
}

TEST_F(Alerts, SupplyAlertUpdatesTheCachedStatus) {
    const struct {
        uint16_t status;
        bool logged;
        const char* msg;
        std::vector<uint16_t> levels;
    } cases[] = {{5, true, "Power supply 1 GPIO status: Bad", {1, 0, 1, 0}},
                 {7, false, "Power supply 1 GPIO status: Good", {1, 1, 1, 0}}};
    for (const auto& c : cases) {
        daemon.setAnswer(97, kOwn, 0, {0, 0, HalSim::psuStatusRecord(7, 51)});
        daemon.setAnswer(97, kOwn, 1, {0, 0, alertRecord(7, 2, 8)});
        makeSvc(Hal::kUlvarethSensRules, {97});
        SensorSvc::SensorDataCollection rows;
        svc->getSensorData(rows, false);
        // Clearing after the cache fill leaves only the alert's own reads and lines.
        daemon.clearReceived();
        log.clear();
        std::string msg;
        // The first two bytes carry the new status, little-endian.
        LopBytes rec = {static_cast<uint8_t>(c.status), 0, 0, 0, 1, 0, 0, 0};
        EXPECT_EQ(true, alert(97, 0xFF, rec, msg));
        EXPECT_EQ(c.msg, msg);
        std::string head =
            "Power Supply 1 alert local:1 status:0x" + std::to_string(c.status) + " pin:0x0 action:0x1";
        EXPECT_EQ(std::vector<std::string>{head}, log.with(Hal::LOG_LVL_DEBUG, "Power Supply"));
        EXPECT_EQ(c.logged, log.has(Hal::LOG_LVL_DEBUG, "Received Sensor Alert: sensor id 0x61 slot 0xff"));
        if (c.logged) {
            EXPECT_EQ(
                std::vector<std::string>{
                    "Alert from sensor cha_pws_1: current reading 5 (.D.P), new actions: "
                    "BROADCAST_MSG|TALVO_ALARM_CRITICAL|TALVO_LOG_TO_FILE|"},
                log.with(Hal::LOG_LVL_INFO));
        } else {
            EXPECT_TRUE(log.with(Hal::LOG_LVL_INFO).empty());
        }
        const unsigned char* r = svc->table().at(97).record;
        // The alert writes the status into the first two bytes of the cached record.
        EXPECT_EQ(c.status, r[0] | (r[1] << 8));
        std::vector<uint16_t> levels;
        for (int k = 0; k < 4; ++k) {
            // Four 16-bit levels sit 12 bytes apart, starting at byte 3. Per the table they follow
            // the status bits: 5 (binary 101) gives 1,0,1,0 and 7 gives 1,1,1,0.
            levels.push_back(static_cast<uint16_t>(r[3 + 12 * k] | (r[4 + 12 * k] << 8)));
        }
        EXPECT_EQ(c.levels, levels);
        EXPECT_EQ(1u, alertReads());
    }
}

TEST_F(Alerts, FanTrayComesAndGoes) {
    addSensorObject(daemon, 7, kOwn, lopBytes(HalSim::fanRecord(3000, {800}, {0x4, 0x2}, 0, 1)),
                    alertRecord(3000, 2, 6));
    makeSvc(Hal::kUlvarethSensRules, {7, 160});
    SensorSvc::SensorDataCollection rows;
    svc->getSensorData(rows, false);
    std::string msg;
    LopBytes gone = {0, 0, 0, 0, 0, 0, 0, 0};
    LopBytes back = {1, 0, 0, 0, 0, 0, 0, 0};
    // Alerts for fan tray object 160 return false whether the tray is present or not.
    EXPECT_FALSE(alert(160, 0xFF, gone, msg));
    EXPECT_EQ(": Not Present", msg);
    // A second removal alert logs nothing new, so exactly one emergency line is found below.
    EXPECT_FALSE(alert(160, 0xFF, gone, msg));
    std::vector<std::string> removed;
    for (const auto& l : log.all()) {
        if (l.text.find("Chassis fan tray") != std::string::npos) {
            EXPECT_EQ(Hal::LOG_LVL_EMERG, l.level);
            EXPECT_EQ("", l.source);
            removed.push_back(l.text);
        }
    }
    EXPECT_EQ(1u, removed.size());
    EXPECT_EQ(0, lop->zrqPresent.load());
    EXPECT_EQ(1, lop->zrqRemoved.load());
    std::vector<SensorSvc::FanStatus> fans;
    svc->getChassisFan(fans);
    ASSERT_EQ(1u, fans.size());
    // With the tray removed, the chassis fan reports speed 0.
    EXPECT_EQ(0u, fans[0].fan_speed);
    std::vector<unsigned char> data;
    // Reads to the tray's node are refused while it is marked removed.
    EXPECT_THROW(lop->sendLopSimpleGetCmd(7, data, kZrq, 1), Hal::LopDevErr);
    EXPECT_TRUE(
        log.has(Hal::LOG_LVL_DEBUG, "Received Sensor Alert (fantray): obj 0xa0 received - fantray_good = 0"));

    EXPECT_FALSE(alert(160, 0xFF, back, msg));
    EXPECT_EQ(": Good", msg);
    // Reinsertion logs one notice and swaps the present and removed counters back.
    EXPECT_EQ(std::vector<std::string>{"Chassis fan tray inserted"}, log.with(Hal::LOG_LVL_NOTICE));
    EXPECT_EQ(1, lop->zrqPresent.load());
    EXPECT_EQ(0, lop->zrqRemoved.load());
}

TEST_F(Alerts, RefusedAlerts) {
    // Object 102 answers the slot byte, here 2, which decides whether an alert's origin is
    // foreign.
    daemon.setAnswer(102, kOwn, 0, {0, 0, {2}});
    makeSvc(Hal::kUlvarethSensRules, {7, 138});
    std::string msg = "kept";
    const LopBytes temp = alertRecord(50, 8, 5);

    EXPECT_FALSE(alert(400, 0xFF, temp, msg));
    EXPECT_EQ("Received Unknown Sensor Alert: sensor obj 0x190", msg);
    EXPECT_EQ(std::vector<std::string>{msg}, log.with(Hal::LOG_LVL_WARNING));

    log.clear();
    // With localOnly set, object 7 under these rules is refused before anything is logged; under
    // the other rules further down it is accepted.
    EXPECT_FALSE(alert(7, 0xFF, alertRecord(10, 8, 6), msg, true));
    EXPECT_EQ("Received Sensor Alert: not local!", msg);
    EXPECT_TRUE(log.all().empty());

    // Origin 1 is the blade in slot 2; this one is in slot 3.
    EXPECT_FALSE(alert(138, 1, temp, msg));
    EXPECT_EQ("Receive foreign alert from blade  2 sensor bld_cpu_temp", msg);
    EXPECT_EQ(std::vector<std::string>{msg}, log.with(Hal::LOG_LVL_INFO));
    // A foreign alert is handled without reading anything from the daemon.
    EXPECT_TRUE(gets().empty());
    // Its own origin is taken.
    EXPECT_TRUE(alert(138, 2, temp, msg));

    log.clear();
    daemon.clearReceived();
    LopBytes packet = alertPacket(138, 0xFF, temp);
    // Dropping even the last byte makes the packet too short, as does cutting it to 12 bytes;
    // neither leads to a read.
    packet.pop_back();
    EXPECT_FALSE(svc->processSensorAlert(packet, false, msg));
    EXPECT_FALSE(svc->processSensorAlert(LopBytes(packet.begin(), packet.begin() + 12), false, msg));
    EXPECT_EQ(2u, log.with(Hal::LOG_LVL_WARNING, "processSensorAlert: alert packet too short").size());
    EXPECT_TRUE(gets().empty());

    // Forcing a type outside the known ones through the table shows the fallback message and
    // warning.
    svc->table().at(138).type = static_cast<SensorSvc::SENSOR_TYPE>(9);
    log.clear();
    EXPECT_FALSE(alert(138, 0xFF, temp, msg));
    EXPECT_EQ("Unknown sensor type 0x9obj id: 0x8a", msg);
    EXPECT_EQ(std::vector<std::string>{"Received Sensor Alert: Unknown sensor type 0x9obj id: 0x8a"},
              log.with(Hal::LOG_LVL_WARNING));
}

TEST_F(Alerts, ForeignAlertNamesWithoutTheSlotPrefix) {
    const struct {
        uint8_t slotByte;  // what object 102 answers
        const char* msg;
    } cases[] = {{11, "Receive foreign alert from blade  1 sensor bld_cpu_temp"},
                 {0xFF, "Receive foreign alert from blade  1 sensor bld_cpu_temp"}};
    for (const auto& c : cases) {
        // Both slot bytes, 11 and 0xFF, yield the same name for origin 0, so the name carries no
        // slot prefix.
        daemon.setAnswer(102, kOwn, 0, {0, 0, {c.slotByte}});
        makeSvc(Hal::kUlvarethSensRules, {138});
        std::string msg;
        EXPECT_FALSE(alert(138, 0, alertRecord(50, 8, 5), msg));
        EXPECT_EQ(c.msg, msg);
    }
}

TEST_F(Alerts, ChassisObjectsAreLocalWithoutASlot) {
    makeSvc(Hal::kGalmuthSensRules, {7, 166});
    std::string msg;
    EXPECT_TRUE(alert(7, 0xFF, alertRecord(10, 8, 6), msg, true));
    log.clear();
    // Blade status object 166 returns false with an empty message but logs its decoded status at
    // notice level.
    EXPECT_FALSE(alert(166, 0xFF, {5, 0, 0, 0, 0, 0, 0, 0}, msg, true));
    EXPECT_EQ("", msg);
    EXPECT_EQ(std::vector<std::string>{"Blade 1 status: plugged in,no fault,powered up,"},
              log.with(Hal::LOG_LVL_NOTICE));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "Received Sensor Alert: sensor id 0xa6 slot 0xff"));
}

using Pruning = Fixture;

TEST_F(Pruning, UnsupportedObjectsAreRemoved) {
    makeSvc(Hal::kGalmuthSensRules, {});
    svc->redoTable();
    std::vector<uint16_t> supported;
    for (const auto& kv : svc->table()) {
        // Every object except 13 and 305 is reported as supported.
        if (kv.first != 13 && kv.first != 305) {
            supported.push_back(kv.first);
        }
    }
    setSupportedObjects(daemon, kOwn, supported);
    // The call returns 0 and removes exactly the two unsupported objects, each with a debug line
    // naming it.
    EXPECT_EQ(0, svc->removeUnsupportedSensorObjs());
    EXPECT_EQ(228u, svc->table().size());
    EXPECT_EQ(0u, svc->table().count(13) + svc->table().count(305));
    EXPECT_EQ((std::vector<std::string>{"remove sensor object Chassis 3.3V main voltage: id 0xd",
                                        "remove sensor object Main board near PSU temp: id 0x131"}),
              log.with(Hal::LOG_LVL_DEBUG, "remove sensor object"));
    std::vector<unsigned short> ids = {1};
    // Ids are appended after the existing 1 in table order, matching the supported list.
    svc->getSensorAlertObjIds(ids);
    ASSERT_EQ(229u, ids.size());
    EXPECT_EQ(std::vector<unsigned short>(supported.begin(), supported.end()),
              std::vector<unsigned short>(ids.begin() + 1, ids.end()));
    std::string msg;
    // A pruned object is then treated as an unknown alert.
    EXPECT_FALSE(svc->processSensorAlert(alertPacket(13, 0xFF, alertRecord(1, 8, 6)), false, msg));
    EXPECT_EQ("Received Unknown Sensor Alert: sensor obj 0xd", msg);
}

TEST_F(Pruning, UnreadableListLeavesTheTable) {
    makeSvc(Hal::kGalmuthSensRules, {});
    svc->redoTable();
    // Object 256 holds the supported list; making it fail leaves the table as it was.
    daemon.setAnswer(256, kOwn, 0, HalSim::codedFailure(5));
    Hal::Time::Duration before = clock.fake().slept();
    EXPECT_EQ(0, svc->removeUnsupportedSensorObjs());
    // The failing read is tried three times with three seconds of fake-clock sleep in total, and
    // the call still returns 0.
    EXPECT_EQ(std::chrono::seconds(3), clock.fake().slept() - before);
    EXPECT_EQ(3u, gets().size());
    EXPECT_EQ(230u, svc->table().size());
}

}  // namespace
