/*
 * Tests the Ulvareth platform service against the simulated LOP daemon. Covered are the chassis
 * slot read and its error wrapping, the mainboard identity, settable chassis state, blade slot
 * states from status records with V3 and V2 fallbacks, platform alerts, overtemperature power-off,
 * MAC info and inventory. The own-slot read uses object 102 under kOwn, and remote slot records
 * are answered under kZrq. getAliveSlots fills a slot-state cache that later alerts update and
 * getSlotStatus reads without sending commands. Calls that may wait on an unanswered request run
 * in a thread while the fixture is advanced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LopPlatformFixture.h"
#include "dev/sock/TrelldClientSockErr.h"

namespace {

using namespace LopPlatformTest;
using Hal::LOG_LVL_DEBUG;
using Hal::LOG_LVL_EMERG;
using Hal::LOG_LVL_ERR;
using Hal::LOG_LVL_INFO;
using Hal::LOG_LVL_WARNING;
using Hal::PlatformSvc;
using Hal::UlvarethCritGetSlotErr;
using HalSim::SimLopAnswer;

// Prefix of each UlvarethCritGetSlotErr text; the wrapped cause follows it.
const std::string kSlotErr = "UlvarethPlatform: unable to obtain slot getChassisSlotId error: ";

// Reduces states to their codes so a whole result fits one expectation.
std::vector<uint32_t> codes(const std::vector<PlatformSvc::SlotStatus>& states) {
    std::vector<uint32_t> out;
    for (const auto& s : states) {
        out.push_back(s.status);
    }
    return out;
}

class Ulvareth : public Fixture {};

// The LOP's byte is zero-based: 2 gives slot 3, read once and then kept. On a new service 255
// gives 256, so the byte is widened before one is added.
TEST_F(Ulvareth, SlotIsReadOnceAndKept) {
    auto svc = ulvareth();
    EXPECT_EQ(4, svc->getChassisTotalSlots());
    daemon.setAnswer(102, kOwn, 0, {0, 0, {2}});
    EXPECT_EQ(3, svc->getChassisSlotId());
    EXPECT_EQ(3, svc->getChassisSlotId());
    EXPECT_EQ(1u, daemon.requests(102, kOwn));

    auto other = ulvareth();
    daemon.setAnswer(102, kOwn, 0, {0, 0, {255}});
    EXPECT_EQ(256, other->getChassisSlotId());
}

TEST_F(Ulvareth, SlotFailuresAreWrappedAndKeepNothing) {
    auto svc = ulvareth();
    // Two bytes: the size error, wrapped.
    daemon.setAnswer(102, kOwn, 0, {0, 0, {2, 0}});
    // A two-byte reply fails the size check, and even that inner error is wrapped in the slot
    // error.
    std::string text = LopTest::thrownText<UlvarethCritGetSlotErr>([&] { svc->getChassisSlotId(); });
    EXPECT_EQ(0u,
              text.find(kSlotErr + "UlvarethPlatform: unable to obtain slot getChassisSlotId: lop data size"))
        << text;

    // A refused read names no slot, whatever its byte says.
    daemon.setAnswer(102, kOwn, 0, {0, 5, {2}});
    // The refused result's code appears in the wrapped LopDev text.
    text = LopTest::thrownText<UlvarethCritGetSlotErr>([&] { svc->getChassisSlotId(); });
    EXPECT_EQ(0u, text.find(kSlotErr + "LopDev: getChassisSlotId: lop result code (error code:0x5)")) << text;

    // A socket error (no answer within its time) is the slot error too.
    silence();
    auto call = inThread([&] { return svc->getChassisSlotId(); });
    advanceUntil([&] { return ready(call); });
    text = LopTest::thrownText<UlvarethCritGetSlotErr>([&] { call.get(); });
    EXPECT_EQ(0u, text.find(kSlotErr + "No LopCmd reply match found")) << text;

    // After three failures nothing was cached, so this good read is the fourth request; byte 0
    // gives slot 1.
    daemon.setFaults({});
    daemon.setAnswer(102, kOwn, 0, {0, 0, {0}});
    EXPECT_EQ(1, svc->getChassisSlotId());
    EXPECT_EQ(4u, daemon.requests(102, kOwn));
}

TEST_F(Ulvareth, IdentityErrorsWrapTheDeviceError) {
    auto svc = ulvareth();
    // Never programmed: not retried.
    daemon.setAnswer(44, kOwn, 0, {0, 0x13, {0}});
    std::string id;
    // The serial error wraps the device error text and ends with a newline.
    std::string text = LopTest::thrownText<Hal::UlvarethCritTalvoSerialErr>([&] { svc->getMainboardId(id); });
    EXPECT_EQ(0u, text.find("UlvarethPlatform: unable to obtain TALVO serial getMainboardId error: "))
        << text;
    EXPECT_EQ('\n', text.back());
}

TEST_F(Ulvareth, FreshServiceState) {
    // A new service reports primary 0, no controller and offsets of 0, and it has sent nothing.
    // Setting initMacOffset to 5 leaves currentMacOffset at 0.
    auto svc = ulvareth();
    EXPECT_EQ(0, svc->getChassisPrimary());
    EXPECT_FALSE(svc->isChassisController());
    EXPECT_EQ(0, svc->initMacOffset());
    EXPECT_EQ(0, svc->currentMacOffset());
    svc->setChassisPrimary(3);
    svc->setChassisController(true);
    svc->initMacOffset(5);
    EXPECT_EQ(3, svc->getChassisPrimary());
    EXPECT_TRUE(svc->isChassisController());
    EXPECT_EQ(5, svc->initMacOffset());
    EXPECT_EQ(0, svc->currentMacOffset());
    PlatformSvc::PlatformLimit lim;
    svc->getPlatformLimit(lim);
    EXPECT_EQ(4094u, lim.maxVlans);
    EXPECT_EQ(32u, lim.maxTrunks);
    EXPECT_EQ(256u, lim.maxStaticL2s);
    EXPECT_EQ(8u, lim.auxLimit);
    EXPECT_TRUE(daemon.received().empty());
}

TEST_F(Ulvareth, V3WordsGiveTheirStates) {
    // No own slot (the LOP refuses it): all four are asked.
    daemon.setAnswer(102, kOwn, 0, {0, 5, {0}});
    // In 39-byte V3 records, status words 5, 1, 3 and 0 map to states 3, 2, 4 and 0; only word 5
    // (slot 1) counts as alive.
    const uint16_t words[] = {0x0005, 0x0001, 0x0003, 0x0000};
    for (int i = 0; i < 4; ++i) {
        // Slot i+1's V3 record is object 166+i under kZrq.
        daemon.setAnswer(static_cast<uint16_t>(166 + i), kZrq, 0, {0, 0, bladeRecord(words[i], 39)});
    }
    auto svc = ulvareth();
    std::vector<PlatformSvc::SlotStatus> states;
    svc->getSlotStatus(states);
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 4, 0}), codes(states));
    std::vector<uint16_t> alive;
    EXPECT_TRUE(svc->getAliveSlots(alive));
    EXPECT_EQ(std::vector<uint16_t>{1}, alive);
}

TEST_F(Ulvareth, FallbacksAndTheOwnSlot) {
    // The own slot 2 is never queried: no request reaches 167 or 133.
    daemon.setAnswer(102, kOwn, 0, {0, 0, {1}});  // slot 2
    // Slot 1: a V3 answer of V2 size; V2 decides (plugged in counts as up).
    daemon.setAnswer(166, kZrq, 0, {0, 0, bladeRecord(0x0001, 27)});
    daemon.setAnswer(98, kZrq, 0, {0, 0, bladeRecord(0x0001, 27)});
    // Slot 3: both refused: assumed on.
    daemon.setAnswer(168, kZrq, 0, {0, 0x25, bladeRecord(0x0005, 39)});
    daemon.setAnswer(134, kZrq, 0, {0, 0x25, bladeRecord(0x0005, 27)});
    // Slot 4: plugged in, not powered.
    daemon.setAnswer(169, kZrq, 0, {0, 0, bladeRecord(0x0001, 39)});
    // Slots 1 and 2 are alive and slot 3 is assumed on; slot 4 is plugged in but unpowered.
    auto svc = ulvareth();

    std::vector<uint16_t> alive;
    svc->getAliveSlots(alive);
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3}), alive);
    EXPECT_EQ(0u, daemon.requests(167, kZrq));
    EXPECT_EQ(0u, daemon.requests(133, kZrq));
    std::vector<std::string> errs = logs.with(LOG_LVL_ERR);
    // Three ERR lines: the V2 retries for slots 1 and 3, then slot 3's assumed-on report. Each
    // line chains its causes with newlines and names the object in hex (a6 is 166, 86 is 134).
    ASSERT_EQ(3u, errs.size());
    EXPECT_EQ(0u, errs[0].find("Retry slot 1 status V2 request : querySlotStatus[1]: lop reply size does not "
                               "match  exp:39 got:27\nHost on query failed for slot 1 obj_id: a6 : "))
        << errs[0];
    EXPECT_EQ(0u,
              errs[1].find("Retry slot 3 status V2 request : querySlotStatus[3]: bad result code=0x25\n"));
    EXPECT_EQ(0u, errs[2].find(
                      "Unable to determine remote blade 3 powered status from ZRQ (assuming ON) :  : "
                      "querySlotStatus[3]: bad result code=0x25\nHost on query failed for slot 3 obj_id: 86"))
        << errs[2];

    // With the record cleared, getSlotStatus must answer from the cache that getAliveSlots filled.
    daemon.clearReceived();
    std::vector<PlatformSvc::SlotStatus> states;
    svc->getSlotStatus(states);
    // The V2-up slot 1 and the own slot 2 both get 3, the assumed-on slot 3 gets 1, and the
    // unpowered slot 4 gets 2.
    EXPECT_EQ((std::vector<uint32_t>{3, 3, 1, 2}), codes(states));
    EXPECT_EQ(0u, commands().size());
}

TEST_F(Ulvareth, ChassisControllerRemovedLeavesOtherSlotsAssumedOn) {
    daemon.setAnswer(102, kOwn, 0, {0, 0, {3}});  // slot 4
    lop->zrqRemoved = 1;
    lop->zrqPresent = 0;
    // Because the ZRQ is flagged removed and absent, every other slot is assumed on (state 1) and
    // alive, while the own slot 4 gets 3.
    auto svc = ulvareth();
    std::vector<uint16_t> alive;
    svc->getAliveSlots(alive);
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4}), alive);
    std::vector<PlatformSvc::SlotStatus> states;
    svc->getSlotStatus(states);
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 3}), codes(states));
}

TEST_F(Ulvareth, BladeStatusAlertsUpdateTheCache) {
    daemon.setAnswer(102, kOwn, 0, {0, 0, {0}});  // slot 1
    // Every slot starts with word 5 (state 3, alive).
    daemon.setDefaultAnswer({0, 0, bladeRecord(0x0005, 39)});
    auto svc = ulvareth();
    std::vector<uint16_t> alive;
    svc->getAliveSlots(alive);
    ASSERT_EQ((std::vector<uint16_t>{1, 2, 3, 4}), alive);

    // An alert from source 0x10 on object 167 carries slot 2's new word 1, which the debug line
    // reports as onGood 0.
    svc->processPlatformAlert(alert(167, 0x10, {0x01, 0x00, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(
        logs.has(LOG_LVL_DEBUG, "processPlatformAlert: slot:2 obj_id:0xa7 received - onGood = 0 (Status=1)"));
    // Word 7 on slot 3 maps to state 4.
    svc->processPlatformAlert(alert(168, 0x10, {0x07, 0x00}));
    // The own slot's entry follows its alert, but it stays alive.
    svc->processPlatformAlert(alert(166, 0x10, {0x00, 0x00}));
    // Others, and an alert too short for its word, change nothing.
    for (uint16_t obj : {161, 165, 170, 98}) {
        // Objects outside 166 to 169, such as 98, leave the cache unchanged.
        svc->processPlatformAlert(alert(obj, 0x10, {0x00, 0x00}));
    }
    // A one-byte payload is too short for a word.
    svc->processPlatformAlert(alert(169, 0x10, {0x00}));

    std::vector<PlatformSvc::SlotStatus> states;
    svc->getSlotStatus(states);
    // Only slot 1 still follows word 0, yet it stays alive as the own slot, while slot 4 keeps its
    // initial state 3.
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 4, 3}), codes(states));
    svc->getAliveSlots(alive);
    EXPECT_EQ((std::vector<uint16_t>{1, 4}), alive);
    // Only the three accepted alerts log at debug.
    EXPECT_EQ(3u, logs.with(LOG_LVL_DEBUG, "processPlatformAlert").size());
}

// Each bootloader alert on object 2 logs a reason line and then a version line. Data bytes 1 and 2
// give firmware 1.05, and bytes 3 and 4 give bootloader 2.3. The level and wording follow the
// source and the first byte: sources 0x11 and 0x13 name the ZRQ, and sources 0x01 and 0x03 name
// the LOPs at slots 2 and 4.
TEST_F(Ulvareth, BootloaderAndPresenceAlerts) {
    auto svc = ulvareth();
    struct Case {
        uint8_t source;
        Bytes data;
        Hal::LogLevel level;
        const char* text;
    } const cases[] = {
        {0x11, {2, 1, 5, 2, 3}, LOG_LVL_ERR, "ZRQ bootloader mode: application CRC invalid"},
        {0x01, {0, 1, 5, 2, 3}, LOG_LVL_DEBUG, "LOP at slot 2 no error condition reported"},
        {0x13, {9, 1, 5, 2, 3}, LOG_LVL_WARNING, "ZRQ  is in bootloader mode for unknown reason"},
        {0x03, {9, 1, 5, 2, 3}, LOG_LVL_WARNING, "LOP at slot 4  is in bootloader mode for unknown reason"},
    };
    for (const Case& c : cases) {
        logs.clear();
        svc->processPlatformAlert(alert(2, c.source, c.data));
        std::vector<HalTest::LogLines::Line> lines = logs.all();
        ASSERT_EQ(2u, lines.size()) << c.text;
        EXPECT_EQ(c.level, lines[0].level) << c.text;
        EXPECT_EQ(std::string(c.text) + "\n", lines[0].text);
        EXPECT_EQ("firmware version: 1.05 bootloader version: 2.3\n", lines[1].text);
    }
    logs.clear();
    // A bootloader alert cut short is dropped whole.
    svc->processPlatformAlert(alert(2, 0x11, {2, 1, 5, 2}));
    // A hand-built datagram not made by alert() also logs nothing.
    svc->processPlatformAlert(Bytes{8, 1, 1, 0, 0, 0, 0, 0, 3, 2});
    EXPECT_TRUE(logs.all().empty());
    // Objects 160 and 132 go to processPSAlert, which only logs their id in hex.
    svc->processPlatformAlert(alert(160, 0x10, {}));
    svc->processPlatformAlert(alert(132, 0x10, {}));
    EXPECT_EQ(
        (std::vector<std::string>{"processPSAlert: obj 0xa0 received", "processPSAlert: obj 0x84 received"}),
        logs.with(LOG_LVL_DEBUG));
}

TEST_F(Ulvareth, OvertempShutdownTargetsTheOwnSlot) {
    daemon.setAnswer(102, kOwn, 0, {0, 0, {0}});
    daemon.setAnswer(129, 0, 0, {0, 0, {}});
    auto svc = ulvareth();
    // With own slot 1 the power-off goes to object 129 with byte 4 set to 0, not Saskel's 0xFF,
    // matching the answer registered for owner 0.
    svc->overtempShutdown();
    std::vector<Bytes> offs = commands(2, 129);
    ASSERT_EQ(1u, offs.size());
    EXPECT_EQ((Bytes{2, 0x81, 0, 0, 0, 0, 1, 0, 0, 0, 0}), offs[0]);
    EXPECT_TRUE(logs.with(LOG_LVL_EMERG).empty());

    // Refused: the operator is told.
    daemon.setAnswer(129, 0, 0, {0, 5, {}});
    svc->overtempShutdown();
    std::vector<std::string> lines = logs.with(LOG_LVL_EMERG);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(
        "Blade shutdown attempt failed(LopDev: power-off refused (error code:0x5)). Please manually shut "
        "down the blade!",
        lines[0]);
}

TEST_F(Ulvareth, OvertempShutdownWithoutASlotAsksTheOperator) {
    daemon.stop();
    // With the daemon stopped the slot read fails, so no power-off is sent. The call returns
    // without throwing and logs one EMERG line that embeds the full slot error and asks for a
    // manual shutdown.
    auto svc = ulvareth();
    auto call = inThread([&] { svc->overtempShutdown(); });
    advanceUntil([&] { return ready(call); });
    call.get();
    std::vector<std::string> lines = logs.with(LOG_LVL_EMERG, "Blade shutdown attempt failed(" + kSlotErr);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("). Please manually shut down the blade!"));
}

TEST_F(Ulvareth, MacInfoLogsItsCountsAtDebug) {
    // Unlike Saskel, the pool size and base MAC are read under kZrq, and the counts are logged at
    // DEBUG.
    daemon.setAnswer(122, kZrq, 0, {0, 0, {6}});
    // Twelve hex characters are parsed into the six MAC bytes.
    daemon.setAnswer(113, kZrq, 0, {0, 0, Bytes{'0', '0', '0', 'a', 'f', '7', '0', '1', '0', '2', '0', '3'}});
    auto svc = ulvareth();
    PlatformSvc::MacInfo info;
    svc->getMacInfo(info);
    EXPECT_EQ((Bytes{0x00, 0x0a, 0xf7, 0x01, 0x02, 0x03}), info.baseMac);
    EXPECT_EQ(2, info.firstPoolIndex);
    EXPECT_EQ(63, info.lastPoolIndex);
    EXPECT_EQ(4096, info.macsaPoolSize);
    EXPECT_TRUE(logs.has(LOG_LVL_DEBUG, "Available MAC addresses: 64"));
    EXPECT_TRUE(logs.has(LOG_LVL_DEBUG, "Available MACSA pool size: 4096"));
}

TEST_F(Ulvareth, InventoryRecordsTakeTheirReadings) {
    // Unset objects answer result 0x2E, so only the readings set here fill attributes. The
    // mezzboard readings come from kOwn objects 46, 45 and 128, the fantray readings checked come
    // from kZrq objects 47 and 118, and object 14 gives the CPLD version.
    daemon.setDefaultAnswer({0, 0x2E, {}});
    daemon.setAnswer(46, kOwn, 0, {0, 0, Bytes{'M', 'A'}});
    daemon.setAnswer(45, kOwn, 0, {0, 0, Bytes{'M', 'P'}});
    daemon.setAnswer(128, kOwn, 0, {0, 0, Bytes{'M', 'N'}});
    daemon.setAnswer(48, kZrq, 0, {0, 0, Bytes{'F', 'A'}});
    daemon.setAnswer(47, kZrq, 0, {0, 0, Bytes{'F', 'P'}});
    daemon.setAnswer(118, kZrq, 0, {0, 0, Bytes{'F', '4'}});
    daemon.setAnswer(14, kOwn, 0, {0, 0, {0x1f}});
    auto svc = ulvareth();
    // The existing entry is kept, so the mezzboard lands at index 2, followed by fantray, cpld and
    // CPU.
    std::vector<Hal::HwVerInfo::Device> out(1);
    svc->getHwVerInfo(out);
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ("mezzboard", out[2].name);
    EXPECT_EQ(6u, out[2].kind);
    EXPECT_EQ("MA", out[2].attributes["Assembly serial"]);
    EXPECT_EQ("MP", out[2].attributes["PCN level"]);
    EXPECT_EQ("MN", out[2].attributes["Level 400 part"]);
    EXPECT_EQ("fantray", out[3].name);
    EXPECT_EQ("FP", out[3].attributes["PCN level"]);
    EXPECT_EQ("F4", out[3].attributes["Level 400 part"]);
    EXPECT_EQ("cpld", out[4].name);
    EXPECT_EQ("0x1f", out[4].attributes["version"]);
    EXPECT_EQ("Test CPU", out[5].description);
}

}  // namespace
