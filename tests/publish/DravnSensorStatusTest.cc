// The daemon's sensor status queries: every sensor or the one an index
// selects, the items of each kind, the not-found answers, and a platform
// without sensors or with a failing service.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DravnHostFixture.h"
#include "core/HalSvcs.h"
#include "core/NullSensSvc.h"

namespace {

using Hal::SensorSvc;
using HalTest::DravnItem;
using HalTest::DravnItems;
using HalTest::dravnResult;

// Three temperatures, two fans, one CPU and one power supply. Each reply numbers them from 1 in
// this order.
class DravnSensorStatus : public HalTest::DravnHostFixture {
protected:
    void SetUp() override {
        HalTest::DravnHostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(0, start("gruskd"));
        HalTest::FakeSensSvc& s = HalTest::fakeSensors();
        // The second sensor's empty location is answered as "board".
        s.temps = {temp(41, "cpu"), temp(-3, ""), temp(30, "inlet")};
        s.fans = {fan(1, 4100), fan(0, 0)};
        s.cpus = {cpu(55, 3000)};
        s.pwrs = {pwr(1, 1, 0, 1)};
        log.clear();
    }

    // The query of `object`, with the index item `indexTag` unless it is 0.
    uint32_t query(uint32_t object, uint32_t indexTag, uint16_t index) {
        DravnItems items;
        if (indexTag != 0) {
            items.push_back(DravnItem::uword(indexTag, index));
        }
        return request({DravnItem::structure(2919, {DravnItem::structure(object, items)})});
    }

    // hi_limit 90 does not appear in the temperature reply.
    static SensorSvc::TempStatus temp(int32_t t, const char* location) {
        SensorSvc::TempStatus r;
        r.temperature = t;
        r.location = location;
        r.hi_limit = 90;
        return r;
    }
    static SensorSvc::FanStatus fan(uint32_t status, uint32_t speed) {
        SensorSvc::FanStatus r;
        r.status = status;
        r.fan_speed = speed;
        return r;
    }
    static SensorSvc::CpuStatus cpu(int32_t t, uint32_t speed) {
        SensorSvc::CpuStatus r;
        r.temperature = t;
        r.fan_speed = speed;
        return r;
    }
    static SensorSvc::PwrStatus pwr(uint32_t status, uint32_t in, uint32_t out, uint32_t fanStatus) {
        SensorSvc::PwrStatus r;
        r.status = status;
        r.input_status = in;
        r.output_status = out;
        r.fan_status = fanStatus;
        return r;
    }
};

// One temperature object: a 16-bit index, a signed temperature and the location string.
DravnItem tempObject(uint16_t index, int32_t t, const char* location) {
    return DravnItem::structure(
        2853, {DravnItem::uword(2854, index), DravnItem::slong(2855, t), DravnItem::string(5105, location)});
}

DravnItem sensorReply(DravnItems objects) {
    return DravnItem::structure(2920, std::move(objects));
}

// The not-found answer is result code 0x01020036 with its text, raised for 2919 and the queried
// object.
DravnItem sensorNotFound(const char* text, uint32_t object) {
    return dravnResult(0x01020036, text, 2919, object);
}

const char kTempsNotFound[] = "1020032 - chassis_temperature_status_not found";

TEST_F(DravnSensorStatus, TemperaturesAllOrTheOneTheIndexSelects) {
    // The location "" is expected as "board" in every answer.
    const DravnItem all =
        sensorReply({tempObject(1, 41, "cpu"), tempObject(2, -3, "board"), tempObject(3, 30, "inlet")});
    // No index and index 0 both answer every sensor. Index 2 or 3 selects one. Index 4 lies past
    // the three sensors and is not found.
    const struct {
        uint32_t indexTag;
        uint16_t index;
        DravnItems answer;
    } cases[] = {
        {0, 0, {all}},
        {2854, 0, {all}},
        {2854, 2, {sensorReply({tempObject(2, -3, "board")})}},
        {2854, 3, {sensorReply({tempObject(3, 30, "inlet")})}},
        {2854, 4, {sensorNotFound(kTempsNotFound, 2853)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        log.clear();
        EXPECT_EQ(c.answer, answerTo(query(2853, c.indexTag, c.index)));
    }
    // The "no sensors mapped" line must appear at least once in the log kept after the last case.
    std::vector<std::string> lines = logLines();
    EXPECT_NE(lines.end(),
              std::find(lines.begin(), lines.end(),
                        "012a0007:7: dravn_get_chassis_temperature_status_stats: no sensors mapped"));
}

TEST_F(DravnSensorStatus, EachKindOfSensorSendsItsItems) {
    // Each kind answers with its own object tag and items, and logs a service line and one line
    // per sensor, numbered from 1.
    const struct {
        uint32_t object;
        DravnItems answer;
        std::vector<std::string> lines;
    } cases[] = {
        {2849,
         {sensorReply({DravnItem::structure(
             2849, {DravnItem::uword(2850, 1), DravnItem::slong(2851, 55), DravnItem::ulong(2852, 3000)})})},
         {"012a0007:7: Calling new sens service for cpu stat.", "012a0007:7: idx:1  fan:3000 temp:55"}},
        {2856,
         {sensorReply({DravnItem::structure(2856, {DravnItem::uword(2857, 1), DravnItem::ulong(2858, 1),
                                                   DravnItem::ulong(3814, 4100)}),
                       DravnItem::structure(2856, {DravnItem::uword(2857, 2), DravnItem::ulong(2858, 0),
                                                   DravnItem::ulong(3814, 0)})})},
         {"012a0007:7: Calling new sens service for chassis fan stat.",
          "012a0007:7: idx:1  status: 1, fan:4100", "012a0007:7: idx:2  status: 0, fan:0"}},
        {2859,
         {sensorReply({DravnItem::structure(
             2859, {DravnItem::uword(2860, 1), DravnItem::ulong(2861, 1), DravnItem::ulong(9263, 1),
                    DravnItem::ulong(9264, 0), DravnItem::ulong(9265, 1)})})},
         {"012a0007:7: Calling new sens service for chassis power supply status.",
          "012a0007:7: idx:1  power supply status:1."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        log.clear();
        EXPECT_EQ(c.answer, answerTo(query(c.object, 0, 0)));
        EXPECT_EQ(c.lines, logLines());
    }
}

TEST_F(DravnSensorStatus, AFanOfUnknownStateMakesTheQueryNotFound) {
    // A fan with status 2 turns both the all-fans query and its own index into not found. Index 3
    // still answers.
    HalTest::fakeSensors().fans = {fan(1, 4100), fan(2, 0), fan(1, 3900)};
    const DravnItem notFound = sensorNotFound("1020032 - chassis_fan_status_not found", 2856);
    EXPECT_EQ((DravnItems{notFound}), answerTo(query(2856, 2857, 0)));
    EXPECT_EQ((DravnItems{notFound}), answerTo(query(2856, 2857, 2)));
    EXPECT_EQ(
        (DravnItems{sensorReply({DravnItem::structure(
            2856, {DravnItem::uword(2857, 3), DravnItem::ulong(2858, 1), DravnItem::ulong(3814, 3900)})})}),
        answerTo(query(2856, 2857, 3)));
}

TEST_F(DravnSensorStatus, AnOffsetNumbersTheSensorsAfterIt) {
    // With offset 2, the temperatures are numbered 3 and 4.
    HalTest::fakeSensors().offset = 2;
    // Only the first two sensors remain. The second is renamed "rear", so the "board" substitution
    // is not in play.
    HalTest::fakeSensors().temps.resize(2);
    HalTest::fakeSensors().temps[1].location = "rear";
    EXPECT_EQ((DravnItems{sensorReply({tempObject(3, 41, "cpu"), tempObject(4, -3, "rear")})}),
              answerTo(query(2853, 2854, 0)));
    EXPECT_EQ((DravnItems{sensorReply({tempObject(4, -3, "rear")})}), answerTo(query(2853, 2854, 4)));
    // Index 1, below the offset, gets an empty reply rather than not found. Index 5, past the last
    // sensor, is not found.
    EXPECT_EQ((DravnItems{sensorReply({})}), answerTo(query(2853, 2854, 1)));
    EXPECT_EQ((DravnItems{sensorNotFound(kTempsNotFound, 2853)}), answerTo(query(2853, 2854, 5)));
}

TEST_F(DravnSensorStatus, WithoutASensorServiceEachQueryNoticesOnceAndFindsNothing) {
    // The services are reset before initAll, so every service is built again with NullSensSvc as
    // the sensor service.
    HalSvcs::resetForTest();
    HalTest::config().reset();
    HalTest::config().fakes = true;
    HalTest::config().sensor = [] { return new Hal::NullSensSvc; };
    HalSvcs::initAll(HalTest::kTestKey);

    const struct {
        uint32_t object;
        const char* text;
        const char* notice;
    } cases[] = {
        {2853, kTempsNotFound, "unable to report temperatures"},
        {2849, "1020032 - chassis_cpu_status_not found", "unable to retrieve cpu info"},
        {2856, "1020032 - chassis_fan_status_not found", "unable to report chassis fan speeds"},
        {2859, "1020032 - chassis_chassis_power_supply_status_not found",
         "unable to monitor power supply status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        log.clear();
        // Two queries of each kind are both not found, but the notice for that kind is logged only
        // once.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ((DravnItems{sensorNotFound(c.text, c.object)}), answerTo(query(c.object, 0, 0)));
        }
        EXPECT_EQ(1, log.countWith(
                         std::string("012a0005:5: HAL sensor service not supported on this platform --  ") +
                         c.notice));
    }
}

// Unlike the missing service, a throwing service call is logged on every query.
TEST_F(DravnSensorStatus, AFailingServiceIsLoggedEveryTime) {
    HalTest::fakeSensors().faults.set("getChassisTemp", HalTest::Fault::stdError, "i2c bus hung");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ((DravnItems{sensorNotFound(kTempsNotFound, 2853)}), answerTo(query(2853, 0, 0)));
    }
    EXPECT_EQ(2, log.countWith("012a0003:3: HAL get chassis temperature error: i2c bus hung"));
}

TEST_F(DravnSensorStatus, ARequestThatCannotBeReadStillGetsItsAnswer) {
    // The queried object is no structure: the request cannot be entered.
    uint32_t id = request({DravnItem::structure(2919, {DravnItem::ulong(2853, 1)})});
    EXPECT_EQ((DravnItems{sensorNotFound(kTempsNotFound, 2853)}), answerTo(id));
    EXPECT_EQ(1, log.countWith(
                     "dravn_get_chassis_temperature_status_stats: error communicating with DRAVN = 1020108"));
}

}  // namespace
