/*
 * Exercises the shared LopSensorHlprs helper against a simulated daemon, whose answers are set per
 * object id, node and index, and a captured log. The tests cover typed reads for every record
 * type, once-per-object failure warnings, state and threshold helpers, printing, action and
 * blade-status wording, the exported object dictionary, supported-object discovery, blade status
 * alerts, and the service's slot and table checks. Most tests go through the singleton from hl().
 * The discovery tests build their own LopSensorHlprs so that a list another test already fetched
 * cannot stand in for the requests being checked.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "LopSensFixture.h"
#include "TestFiles.h"
#include "svc/sensor/lop/LopObjDict.h"

namespace {

using namespace LopSensTest;
using Hal::LopSensorHlprs;

// Every call here that does not build its own helper reaches the same process-wide object, so
// anything it records persists between calls.
LopSensorHlprs& hl() {
    return LopSensorHlprs::instance();
}

// One record type read through getLopSensorData: the record's bytes after
// the read and the result.
struct Reader {
    const char* name;
    std::size_t size;
    std::function<bool(Hal::LopCmdDev&, LopBytes&, uint16_t)> read;
};

// Builds a Reader for record type T. The read copies the first sizeof(T) bytes of the buffer into
// a T and calls getLopSensorData at node kOwn, index 0. It then copies the record back, so a test
// can compare raw bytes whatever T's layout. The buffer must hold at least sizeof(T) bytes.
template <class T>
Reader reader(const char* name) {
    return {name, sizeof(T), [](Hal::LopCmdDev& dev, LopBytes& bytes, uint16_t obj) {
                T rec;
                std::memcpy(&rec, bytes.data(), sizeof(T));
                bool ok = hl().getLopSensorData(dev, rec, obj, kOwn, 0);
                std::memcpy(bytes.data(), &rec, sizeof(T));
                return ok;
            }};
}

// The list is built once and holds 18 record types; each entry carries its own sizeof for the size
// cases below.
const std::vector<Reader>& readers() {
    static const std::vector<Reader> r = {
        reader<Hal::xTEMP_SENSOR_OBJECT>("temp"),
        reader<Hal::xTEMP_SENSOR_OBJECT_ALERT>("temp alert"),
        reader<Hal::xFAN_SENSOR_OBJECT>("fan"),
        reader<Hal::xFAN_SENSOR_OBJECT_ALERT>("fan alert"),
        reader<Hal::xVOLT_SENSOR_OBJECT>("volt"),
        reader<Hal::xVOLT_SENSOR_OBJECT_ALERT>("volt alert"),
        reader<Hal::s32_mVOLT_SENSOR_OBJECT>("mvolt"),
        reader<Hal::s32_mVOLT_SENSOR_OBJECT_ALERT>("mvolt alert"),
        reader<Hal::s32_mAMP_SENSOR_OBJECT>("mamp"),
        reader<Hal::s32_mAMP_SENSOR_OBJECT_ALERT>("mamp alert"),
        reader<Hal::s32_mWATT_SENSOR_OBJECT>("mwatt"),
        reader<Hal::s32_mWATT_SENSOR_OBJECT_ALERT>("mwatt alert"),
        reader<Hal::xPSSTATUS_SENSOR_OBJECT_V2>("psu v2"),
        reader<Hal::xPSSTATUS_SENSOR_OBJECT_SPAFFIV_03>("psu spaffiv 03"),
        reader<Hal::xPSSTATUS_SENSOR_OBJECT_SPAFFIV_04>("psu spaffiv 04"),
        reader<Hal::xPSSTATUS_SENSOR_OBJECT_SENSOR_FND_850_DC>("psu fnd 850"),
        reader<Hal::xPSSTATUS_SENSOR_OBJECT_ALERT>("psu alert"),
        reader<Hal::xBLADESTATUS_SENSOR_OBJECT_ALERT>("blade alert"),
    };
    return r;
}

// Bytes count up from seed and wrap modulo 256; for example, pattern(6, 1) is 01 02 03 04 05 06.
LopBytes pattern(std::size_t n, uint8_t seed) {
    LopBytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i);
    }
    return b;
}

using TypedRead = Fixture;

// Four cases run for each record type. An exact-size reply with status 0 succeeds and fills the
// record. A reply one byte short or one byte long fails, leaves the 0xEE fill untouched and logs
// its size. An exact-size reply with status '%' still copies the bytes but returns false. So the
// size check rejects a reply before any copy, and the status is judged only after the copy.
TEST_F(TypedRead, SizeAndStatusDecideOverEveryRecordType) {
    // The log line shows this id as "1a3": lowercase hex without a prefix.
    const uint16_t kObj = 0x1A3;
    for (const Reader& r : readers()) {
        SCOPED_TRACE(r.name);
        struct Case {
            std::size_t size;
            uint8_t result;
            bool ok;
            bool filled;
        } cases[] = {{r.size, 0, true, true},
                     {r.size - 1, 0, false, false},
                     {r.size + 1, 0, false, false},
                     {r.size, '%', false, true}};
        for (const Case& c : cases) {
            log.clear();
            LopBytes reply = pattern(c.size, 0x40);
            daemon.setAnswer(kObj, kOwn, 0, {0, c.result, reply});
            LopBytes rec(r.size, 0xEE);
            EXPECT_EQ(c.ok, r.read(*lop, rec, kObj)) << c.size;
            // Filled means the first r.size bytes of the reply; otherwise the record must still be
            // all 0xEE.
            LopBytes want = c.filled ? LopBytes(reply.begin(), reply.begin() + static_cast<long>(r.size))
                                     : LopBytes(r.size, 0xEE);
            EXPECT_EQ(want, rec) << c.size;
            if (c.size != r.size) {
                EXPECT_EQ(1u, count(Hal::LOG_LVL_DEBUG,
                                    "getLopSensorData: sensor data reply too short, objId: 1a3 size: " +
                                        std::to_string(c.size)));
            }
            // Only the '%' case may log "sensor not ready"; size failures and status 0 must not.
            EXPECT_EQ(c.result == '%', log.has(Hal::LOG_LVL_DEBUG, "getLopSensorData: sensor not ready"));
        }
    }
}

// '$' and '#' are further failing statuses, each with its own debug text. The record is still
// filled: 0x0201 is bytes 01 02 of pattern(6, 1) read as a little-endian 16-bit reading. Index 1
// shows that the index is passed through.
TEST_F(TypedRead, KnownStatusCharactersAreNamed) {
    const struct {
        uint8_t result;
        const char* text;
    } cases[] = {{'$', "sensor not monitored by hardware"}, {'#', "sensor read fault"}};
    for (const auto& c : cases) {
        daemon.setAnswer(12, kOwn, 1, {0, c.result, pattern(6, 1)});
        Hal::xVOLT_SENSOR_OBJECT_ALERT rec{};
        EXPECT_FALSE(hl().getLopSensorData(*lop, rec, 12, kOwn, 1));
        EXPECT_EQ(0x0201u, rec.reading);
        EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, std::string("getLopSensorData: ") + c.text));
    }
}

// Coded failures warn once per object id. Object 20 read twice gives one warning mentioning
// "Trelld status", and 21 gives one. An empty reply warns "no data" on every read, so 22 gives
// two, for 4 warnings in all. Only the coded-failure ids end up in reportedErrObjs.
TEST_F(TypedRead, CodedFailuresAreReportedOncePerObjectOthersEveryTime) {
    daemon.setAnswer(20, kOwn, 0, HalSim::codedFailure(0x2E));
    daemon.setAnswer(21, kOwn, 0, HalSim::codedFailure(0x13));
    daemon.setAnswer(22, kOwn, 0, HalSim::emptyReply());
    Hal::xVOLT_SENSOR_OBJECT rec{};
    for (uint16_t obj : {20, 20, 21, 22, 22}) {
        EXPECT_FALSE(hl().getLopSensorData(*lop, rec, obj, kOwn, 0));
    }
    auto warnings = log.with(Hal::LOG_LVL_WARNING, "getLopSensorData: ");
    ASSERT_EQ(4u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[0].find("Trelld status"));
    EXPECT_NE(std::string::npos, warnings[2].find("no data"));
    EXPECT_NE(std::string::npos, warnings[3].find("no data"));
    EXPECT_EQ((std::set<uint16_t>{20, 21}), hl().reportedErrObjs);
}

// A leading kLopNoState makes getNumActions return 0, while seven real states give 7.
// getNominalRange ranks an index against the state that carries 0x2 (the bit named
// TALVO_NOMINAL_CONDITION below). With states 0x4, 0x2, 0x8, index 1 is nominal, 0 is below and 2
// is above. With no 0x2 state it returns LIMIT_NO_NOMINAL.
TEST(LopSensorRecords, StateCountAndNominalRange) {
    uint32_t all[7] = {1, 2, 3, 4, 5, 6, 7};
    uint32_t none[7] = {Hal::kLopNoState, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(7u, hl().getNumActions(all));
    EXPECT_EQ(0u, hl().getNumActions(none));

    Hal::xTEMP_SENSOR_OBJECT rec = HalSim::tempRecord(0, {}, {0x4, 0x2, 0x8}, 0, 0);
    std::string unused;
    EXPECT_EQ(Hal::SensorSvc::LIMIT_NOMINAL, hl().getNominalRange(unused, rec, 1));
    EXPECT_EQ(Hal::SensorSvc::LIMIT_BELOW, hl().getNominalRange(unused, rec, 0));
    EXPECT_EQ(Hal::SensorSvc::LIMIT_ABOVE, hl().getNominalRange(unused, rec, 2));
    Hal::s32_mAMP_SENSOR_OBJECT flat;
    std::memset(&flat, 0, sizeof(flat));
    flat.State[0] = 0x4;
    flat.State[1] = 0x8;
    for (int i = 2; i < 7; ++i) {
        flat.State[i] = Hal::kLopNoState;
    }
    EXPECT_EQ(Hal::SensorSvc::LIMIT_NO_NOMINAL, hl().getNominalRange(unused, flat, 1));
}

// Signed fields print in decimal even on a stream set to hex, and the stream's base is left as it
// was: the trailing 255 prints as "ff". State words print as 0x-prefixed hex. The Num_Thresholds
// and Num_Actions lines appear even at zero, and a 65535 RPM prints unsigned.
TEST(LopSensorRecords, PrintedFormKeepsSignsAndTheStreamBase) {
    std::ostringstream os;
    os << std::hex;
    Hal::xTEMP_SENSOR_OBJECT empty = HalSim::tempRecord(-5, {}, {}, -1, 0);
    Hal::operator<<(os, empty) << 255;
    EXPECT_EQ(" Temperature: -5 Hysteresis: -1 CurAction: 0\n Num_Thresholds: 0\n Num_Actions: 0\nff",
              os.str());

    std::ostringstream full;
    Hal::operator<<(full, HalSim::mVoltRecord(-12000, {-12500, 400}, {0x8, 0x2, 0x10004}, 30, 2));
    EXPECT_EQ(
        " mVolt: -12000 Hysteresis: 30 CurAction: 2\n Num_Thresholds: 2\n Threshold_0: -12500\n"
        " Threshold_1: 400\n Num_Actions: 3\n State_0: 0x8\n State_1: 0x2\n State_2: 0x10004\n",
        full.str());
    std::ostringstream fan;
    Hal::operator<<(fan, HalSim::fanRecord(65535, {}, {0x2}, 0, 0));
    EXPECT_EQ(" RPM: 65535 Hysteresis: 0 CurAction: 0\n Num_Thresholds: 0\n Num_Actions: 1\n State_0: 0x2\n",
              fan.str());
}

// getSensorStateActions appends a '|'-terminated name for each known bit, lowest bit first, after
// the existing text. Mask 0 replaces the text with "NONE". Bit 0x80000000 alone adds nothing and
// logs nothing. An unknown bit such as 0x10000 or 0x100000 adds no name and logs one notice naming
// the whole mask.
TEST(LopSensorVocabulary, ActionNames) {
    HalTest::LogLines log;
    const struct {
        uint32_t mask;
        const char* before;
        const char* after;
        const char* unknown;  // the notice line, or null
    } cases[] = {
        {0x0, "x", "NONE", nullptr},
        {0x3, "", "BROADCAST_MSG|TALVO_NOMINAL_CONDITION|", nullptr},
        {0x202, "a|", "a|TALVO_NOMINAL_CONDITION|BLADE_STATUS_LED_RED|", nullptr},
        {0x10000, "", "", "getSensorStateActions: unknown action mask bit 0x10000"},
        {0x80000002, "", "TALVO_NOMINAL_CONDITION|", nullptr},
        {0x80100000, "", "", "getSensorStateActions: unknown action mask bit 0x80100000"},
    };
    for (const auto& c : cases) {
        log.clear();
        std::string out = c.before;
        hl().getSensorStateActions(c.mask, out);
        EXPECT_EQ(c.after, out) << std::hex << c.mask;
        auto notices = log.with(Hal::LOG_LVL_NOTICE);
        if (c.unknown != nullptr) {
            EXPECT_EQ(std::vector<std::string>{c.unknown}, notices);
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
}

// An out-of-range type 7 falls back to "unknown" and unit 6, and status 4 gives "Unknown". The
// slot map is checked only on these ids: 98, 166 and 200 give 0, 133 gives 1, 168 gives 2 and 169
// gives 3.
TEST(LopSensorVocabulary, TypesStatesAndSlots) {
    EXPECT_STREQ("pw_watt", LopSensorHlprs::getSensorValueDesc(Hal::SensorSvc::SENSOR_POWER));
    EXPECT_STREQ("unknown", LopSensorHlprs::getSensorValueDesc(static_cast<Hal::SensorSvc::SENSOR_TYPE>(7)));
    EXPECT_EQ(3u, LopSensorHlprs::getSensorUnit(Hal::SensorSvc::SENSOR_MILLIVOLT));
    EXPECT_EQ(6u, LopSensorHlprs::getSensorUnit(static_cast<Hal::SensorSvc::SENSOR_TYPE>(7)));
    EXPECT_STREQ("Not Present", LopSensorHlprs::getSensStatusStr(2));
    EXPECT_STREQ("Unknown", LopSensorHlprs::getSensStatusStr(4));
    for (auto c : {std::pair<uint16_t, int>{98, 0}, {166, 0}, {200, 0}, {133, 1}, {168, 2}, {169, 3}}) {
        EXPECT_EQ(c.second, LopSensorHlprs::slotBase0FromBladeStatusObjId(c.first)) << c.first;
    }
}

// Bits 0x1, 0x2 and 0x4 read as plugged in, fault asserted and powered up, each phrase ending in a
// comma, and the old text is replaced. Only 0x5 (plugged in, no fault, powered up) leaves alarm
// false.
TEST(LopSensorVocabulary, BladeStatusBits) {
    const struct {
        uint32_t value;
        bool alarm;
        const char* text;
    } cases[] = {{0x5, false, "plugged in,no fault,powered up,"},
                 {0x7, true, "plugged in,fault pin was asserted,powered up,"},
                 {0x1, true, "plugged in,no fault,not powered up,"},
                 {0x4, true, "not plugged in,no fault,powered up,"}};
    for (const auto& c : cases) {
        // Starting alarm at the opposite of the expected value proves that logBitmasks assigns the
        // flag in both directions rather than only setting it.
        bool alarm = !c.alarm;
        std::string out = "old";
        LopSensorHlprs::logBitmasks(c.value, Hal::bladeStatusBits, 3, alarm, out);
        EXPECT_EQ(c.alarm, alarm) << c.value;
        EXPECT_EQ(c.text, out);
    }
}

// The dictionary and its length must be exported symbols that dlsym finds at the linked addresses.
// Its rows must match objdict.txt line by line, where each line is "id kind name". Each 64-byte
// name field must be zero after the name. There must be exactly 407 rows.
TEST(LopObjDict, ExportedRowsAreTheFirmwaresList) {
    void* rows = ::dlsym(RTLD_DEFAULT, "xObjNameIdPair");
    void* length = ::dlsym(RTLD_DEFAULT, "xObjNameIdPairLength");
    ASSERT_EQ(static_cast<const void*>(xObjNameIdPair), rows);
    ASSERT_EQ(static_cast<const void*>(&xObjNameIdPairLength), length);

    std::ifstream in(HalTest::sourceDir(__FILE__) + "/objdict.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    uint32_t i = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        uint32_t id, kind;
        std::string name;
        fields >> id >> kind;
        // Drops the single separator after kind, so getline keeps the whole rest of the line,
        // inner spaces included, as the name.
        fields.get();
        std::getline(fields, name);
        ASSERT_LT(i, xObjNameIdPairLength);
        const ObjNameIdPair& row = xObjNameIdPair[i];
        EXPECT_EQ(id, row.id) << "row " << i;
        EXPECT_EQ(kind, row.kind) << "row " << i;
        EXPECT_EQ(name, row.name) << "row " << i;
        // NUL-padded to the end of the field.
        EXPECT_EQ(LopBytes(64 - name.size(), 0),
                  LopBytes(row.name + name.size(), row.name + sizeof(row.name)))
            << "row " << i;
        ++i;
    }
    EXPECT_EQ(407u, i);
    EXPECT_EQ(407u, xObjNameIdPairLength);
}

// getSensorObjDesc overwrites the string rather than appending, and sets it empty for id 43.
// Normal state is 1 for 12 and 360, and 0 for 34 and 7.
TEST(LopObjDict, DescriptionsAndNormalStates) {
    std::string d = "x";
    hl().getSensorObjDesc(34, d);
    EXPECT_EQ("Blade out 1", d);
    hl().getSensorObjDesc(138, d);
    EXPECT_EQ("Blade CPU", d);
    hl().getSensorObjDesc(97, d);
    EXPECT_EQ("Power supply 1 GPIO status", d);
    hl().getSensorObjDesc(43, d);
    EXPECT_EQ("", d);
    EXPECT_EQ(1, hl().getSensorNormalState(12));
    EXPECT_EQ(1, hl().getSensorNormalState(360));
    EXPECT_EQ(0, hl().getSensorNormalState(34));
    EXPECT_EQ(0, hl().getSensorNormalState(7));
}

using Discovery = Fixture;

// Supported objects come from object 256, index 0. kZrq is asked, before kOwn, only when zrqCount
// parses as a positive count; a missing attribute, "0" or "x1" asks kOwn alone. The result is the
// union of the lists and replaces the set's old contents, so 999 disappears. A second call on the
// same helper sends no new requests.
TEST_F(Discovery, AsksTheChassisControllerOnlyWhenThePlatformHasOne) {
    setSupportedObjects(daemon, kZrq, {7, 8, 13});
    setSupportedObjects(daemon, kOwn, {138, 13});
    const struct {
        std::map<std::string, std::string> attrs;
        std::vector<uint8_t> nodes;
        std::set<uint16_t> ids;
    } cases[] = {{{}, {kOwn}, {13, 138}},
                 {{{"zrqCount", "0"}}, {kOwn}, {13, 138}},
                 {{{"zrqCount", "x1"}}, {kOwn}, {13, 138}},
                 {{{"zrqCount", "1"}}, {kZrq, kOwn}, {7, 8, 13, 138}}};
    for (const auto& c : cases) {
        setAttrs(c.attrs);
        // A new helper per case, so no list from a previous case or from the singleton is reused.
        Hal::LopSensorHlprs fresh;
        daemon.clearReceived();
        std::set<uint16_t> ids = {999};
        EXPECT_TRUE(fresh.getSupportedSensObjIds(*lop, ids));
        EXPECT_EQ(c.ids, ids);
        std::vector<uint8_t> nodes;
        for (auto g : gets()) {
            EXPECT_EQ(256, std::get<0>(g));
            EXPECT_EQ(0, std::get<2>(g));
            nodes.push_back(std::get<1>(g));
        }
        EXPECT_EQ(c.nodes, nodes);
        // Known from now on.
        EXPECT_TRUE(fresh.getSupportedSensObjIds(*lop, ids));
        EXPECT_EQ(c.ids, ids);
        EXPECT_EQ(c.nodes.size(), gets().size());
    }
}

// Replies are little-endian 16-bit ids: 07 00 is 7, 8A 00 is 138, and the odd trailing 0x55 is
// dropped. An empty ZRQ list fails the call, empties ids and logs a warning. The next call asks
// only ZRQ again and keeps the own-node list, so there are 3 requests in total.
TEST_F(Discovery, OddByteIsIgnoredAndAnEmptyListIsAskedAgain) {
    setAttrs({{"zrqCount", "1"}});
    daemon.setAnswer(256, kOwn, 0, {0, 0, {0x07, 0x00, 0x8A, 0x00, 0x55}});
    daemon.queueAnswer(256, kZrq, 0, {0, 0, {}});
    std::set<uint16_t> ids = {1};
    EXPECT_FALSE(hl().getSupportedSensObjIds(*lop, ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(std::vector<std::string>{" receive 0 supported sensor  objects from ZRQ "},
              log.with(Hal::LOG_LVL_WARNING));
    daemon.setAnswer(256, kZrq, 0, {0, 0, {0x0D, 0x00}});
    EXPECT_TRUE(hl().getSupportedSensObjIds(*lop, ids));
    EXPECT_EQ((std::set<uint16_t>{7, 13, 138}), ids);
    EXPECT_EQ(3u, gets().size());

    // A failed exchange is a failed discovery, without a line.
    Hal::LopSensorHlprs fresh;
    daemon.setAnswer(256, kZrq, 0, HalSim::codedFailure(5));
    log.clear();
    // A coded failure during discovery returns false and logs no warning.
    EXPECT_FALSE(fresh.getSupportedSensObjIds(*lop, ids));
    EXPECT_TRUE(log.with(Hal::LOG_LVL_WARNING).empty());
}

using BladeAlert = Fixture;

// An alert packet must be 26 bytes. At 25 it is rejected with a warning before any device request.
// State 0x3 (plugged in, fault, not powered) logs at warning level and includes the action text,
// with source empty, after reading the object at index 1 from the alert's node. State 0x5 logs a
// notice without actions. Id 98 is refused as an alert object, shown in hex as 0x62.
TEST_F(BladeAlert, PacketsAreCheckedAndLoggedByAlarm) {
    daemon.setDefaultAnswer({0, 0, LopBytes(8, 0)});
    LopBytes record = {0x03, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00};
    LopBytes packet = HalSim::alertPacket(134, 2, record);
    ASSERT_EQ(26u, packet.size());

    hl().logBladeStatusAlert(*lop, 134, kZrq, LopBytes(packet.begin(), packet.end() - 1));
    EXPECT_EQ(
        std::vector<std::string>{"logBladeStatusAlert: invalid blade status alert packet size (25 bytes)"},
        log.with(Hal::LOG_LVL_WARNING));
    EXPECT_TRUE(gets().empty());

    log.clear();
    hl().logBladeStatusAlert(*lop, 134, kZrq, packet);
    EXPECT_EQ(
        std::vector<std::string>{"Blade 3 status: plugged in,fault pin was asserted,not powered up,action:"
                                 "TALVO_LOG_TO_FILE|"},
        log.with(Hal::LOG_LVL_WARNING));
    EXPECT_EQ("", log.all().back().source);
    ASSERT_EQ(1u, gets().size());
    EXPECT_EQ(std::make_tuple(uint16_t(134), kZrq, uint8_t(1)), gets()[0]);

    log.clear();
    record[0] = 0x05;
    hl().logBladeStatusAlert(*lop, 166, kOwn, HalSim::alertPacket(166, 0, record));
    EXPECT_EQ(std::vector<std::string>{"Blade 1 status: plugged in,no fault,powered up,"},
              log.with(Hal::LOG_LVL_NOTICE));

    log.clear();
    hl().logBladeStatusAlert(*lop, 98, kOwn, HalSim::alertPacket(98, 0, record));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "logBladeStatusAlert: invalid alert object received (0x62)"));
    EXPECT_TRUE(log.with(Hal::LOG_LVL_NOTICE).empty());
    EXPECT_EQ(2u, gets().size());
}

using LopSensService = Fixture;

// The slot is read from object 102 only under the Ulvareth rules: reply {2} yields slot 3 and
// table names prefixed "3/". Under Galmuth the slot is 0, no request is sent and the index offset
// is 0.
TEST_F(LopSensService, SlotIsAskedOnlyWhenTheFlagSaysSo) {
    daemon.setAnswer(102, kOwn, 0, {0, 0, {2}});
    OpenSvc blade(Hal::kUlvarethSensRules, *lop, *seeprom);
    EXPECT_EQ(3, blade.slot());
    EXPECT_EQ("3/bld_cpu_temp", blade.table().at(138).name);
    daemon.clearReceived();
    OpenSvc box(Hal::kGalmuthSensRules, *lop, *seeprom);
    EXPECT_EQ(0, box.slot());
    EXPECT_TRUE(gets().empty());
    EXPECT_EQ(0, box.idxOffset());
}

// validateSensorObjects prints one stdout line for each dictionary object that the table lacks,
// with its hex id, type and name, and returns false. Dropping 97 prints nothing.
TEST_F(LopSensService, DictionaryCheckPrintsWhatTheTableLacks) {
    OpenSvc& s = makeSvc(Hal::kGalmuthSensRules, {});
    s.redoTable();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(hl().validateSensorObjects(s));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    s.drop(7);
    s.drop(97);  // a supply's status word is not checked
    testing::internal::CaptureStdout();
    EXPECT_FALSE(hl().validateSensorObjects(s));
    EXPECT_EQ("Missing sensor dbject (id 0x7, type 0x6): Chassis fan 1 \n",
              testing::internal::GetCapturedStdout());
}

}  // namespace
