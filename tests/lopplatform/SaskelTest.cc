/*
 * Tests the Saskel platform service and its Galmuth and Ostravin variants against the simulated
 * LOP daemon. Covered are the MAC pool and base MAC, the mainboard id, overtemperature power-off,
 * the reset counters, the hardware inventory and the order of startup commands. The fixture
 * registers the simulated Saskel SEEPROM objects, so reads return programmed data until a test
 * overrides one object with daemon.setAnswer. Each test then checks the log lines and the commands
 * the daemon recorded, which commands() strips of the daemon header.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "LopPlatformFixture.h"
#include "SimSaskelSeeprom.h"
#include "svc/sw/Intfc.h"

namespace {

using namespace LopPlatformTest;
using Hal::HwVerInfo;
using Hal::LOG_LVL_EMERG;
using Hal::LOG_LVL_INFO;
using Hal::LOG_LVL_WARNING;
using Hal::PlatformSvc;
using HalSim::SimLopAnswer;

// A LOP read the daemon fails with a result that is neither "not
// programmed" nor "absent".
const SimLopAnswer kFailed = {1, 0x05, {}};

class Saskel : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // Without these objects, reads that no test overrides would get the fixture's default
        // answer instead of programmed SEEPROM data.
        HalSim::addSaskelSeepromObjects(daemon);
    }
    // Reset counters answered with `payload` and result `result`.
    void counters(const Bytes& payload, uint8_t result = 0) {
        // Object 101 under kOwn is the reset-counter record that logResetCounters reads and then
        // clears with action 2.
        daemon.setAnswer(101, kOwn, 0, {0, result, payload});
    }
};

// A pool-size byte of 6 on object 122 yields 64 addresses, pool indexes 2 to 63. The MACSA pool is
// fixed at 4096, and the base MAC comes from the registered SEEPROM data.
TEST_F(Saskel, MacPoolFromTheSeeprom) {
    auto svc = saskel();
    daemon.setAnswer(122, kOwn, 0, {0, 0, {6}});
    PlatformSvc::MacInfo info;
    svc->getMacInfo(info);
    EXPECT_EQ((Bytes{0x00, 0xa0, 0xc9, 0x11, 0x22, 0x33}), info.baseMac);
    EXPECT_EQ(2, info.firstPoolIndex);
    EXPECT_EQ(63, info.lastPoolIndex);
    EXPECT_EQ(4096, info.macsaPoolSize);
    EXPECT_TRUE(logs.has(LOG_LVL_INFO, "Available MAC addresses: 64"));
    EXPECT_TRUE(logs.has(LOG_LVL_INFO, "Available MACSA pool size: 4096"));
}

TEST_F(Saskel, UnreadableOrZeroPoolDefaultsTo512) {
    // A failed read, an empty reply and a size byte of 16 each give the 512-address default (last
    // index 511), with one warning.
    const SimLopAnswer pools[] = {kFailed, {0, 0, {}}, {0, 0, {16}}};
    for (const SimLopAnswer& a : pools) {
        // A fresh reader each time: it keeps a size it has read.
        sasSeeprom.reset(new Hal::SaskelSeepromDev(*lop));
        // Built after the reset so the service uses the new reader.
        auto svc = saskel();
        logs.clear();
        daemon.setAnswer(122, kOwn, 0, a);
        PlatformSvc::MacInfo info;
        svc->getMacInfo(info);
        EXPECT_EQ(2, info.firstPoolIndex);
        EXPECT_EQ(511, info.lastPoolIndex);
        EXPECT_EQ(4096, info.macsaPoolSize);
        EXPECT_TRUE(
            logs.has(LOG_LVL_WARNING, "Failed to get MAC pool size from chassis SEEPROM (default to: 512)"));
        EXPECT_TRUE(logs.has(LOG_LVL_INFO, "Available MAC addresses: 512"));
    }
}

// A failed base-MAC read on object 113 throws SaskelCritBaseMacErr. Its text starts with the
// platform prefix, embeds the SEEPROM device error and ends with a newline, and info is left
// untouched, so lastPoolIndex stays 7.
TEST_F(Saskel, FailingBaseMacThrowsTheBaseMacError) {
    auto svc = saskel();
    daemon.setAnswer(113, kOwn, 0, kFailed);
    PlatformSvc::MacInfo info;
    info.lastPoolIndex = 7;
    // The call runs on its own thread while advanceUntil moves the fixture on, so any waiting
    // inside the failing read cannot stall the test.
    auto call = inThread([&] { svc->getMacInfo(info); });
    advanceUntil([&] { return ready(call); });
    std::string text = LopTest::thrownText<Hal::SaskelCritBaseMacErr>([&] { call.get(); });
    EXPECT_EQ(0u, text.find("SaskelPlatform: unable to obtain base MAC getMacInfo error: SaskelSeepromDev"))
        << text;
    EXPECT_EQ('\n', text.back());
    EXPECT_EQ(7, info.lastPoolIndex);
}

TEST_F(Saskel, MainboardIdAndItsError) {
    auto svc = saskel();
    std::string id;
    svc->getMainboardId(id);
    EXPECT_EQ("MB2D77310", id);
    // A new reader and service are used so the failing answer on object 108 is the one actually
    // read.
    sasSeeprom.reset(new Hal::SaskelSeepromDev(*lop));
    auto other = saskel();
    daemon.setAnswer(108, kOwn, 0, kFailed);
    std::string text = LopTest::thrownText<Hal::SaskelCritTalvoSerialErr>([&] { other->getMainboardId(id); });
    EXPECT_EQ(0u, text.find("SaskelPlatform: unable to obtain TALVO serial getMainboardId error: ")) << text;
}

// The power-off is one set command (action 2) to object 129, whose low byte 0x81 sits at byte 1;
// byte 4, 0xFF, matches kOwn. A success logs nothing at EMERG.
TEST_F(Saskel, PowerOffRequestAndItsFailures) {
    auto svc = saskel();
    daemon.setAnswer(129, kOwn, 0, {0, 0, {}});
    svc->overtempShutdown();
    std::vector<Bytes> offs = commands(2, 129);
    ASSERT_EQ(1u, offs.size());
    EXPECT_EQ((Bytes{0x02, 0x81, 0x00, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}), offs[0]);
    EXPECT_TRUE(logs.with(LOG_LVL_EMERG).empty());

    // Both failure forms end the EMERG line with this advice.
    const std::string advice = "). Unit will be shut down by GZN momentarily.";
    // Result code 5 is quoted in the device error as 0x5.
    daemon.setAnswer(129, kOwn, 0, {0, 5, {}});
    svc->overtempShutdown();
    EXPECT_EQ(std::vector<std::string>{"Shutdown attempt failed(LopDev: power-off refused (error code:0x5)" +
                                       advice},
              logs.with(LOG_LVL_EMERG));

    logs.clear();
    // With the daemon stopped the error text comes from the transport, so only the prefix and the
    // suffix are checked.
    daemon.stop();
    svc->overtempShutdown();
    std::vector<std::string> lines = logs.with(LOG_LVL_EMERG, "Shutdown attempt failed(");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(advice, lines[0].substr(lines[0].size() - advice.size()));
}

// From the reply {5,0,2,0,0,0,0,0,3,0} the logged counts 5, 2 and 3 are the little-endian words at
// offsets 0, 2 and 8. One read and one set follow, and the set's payload is all zero bytes.
TEST_F(Saskel, ResetCountersAreLoggedThenCleared) {
    auto svc = saskel();
    counters({5, 0, 2, 0, 0, 0, 0, 0, 3, 0});
    daemon.setAnswer(101, kOwn, 0, {0, 0, {5, 0, 2, 0, 0, 0, 0, 0, 3, 0}});
    svc->logResetCounters();
    EXPECT_EQ((std::vector<std::string>{"LUMO total reset count: 5", "LUMO watchdog reset count: 2",
                                        "LUMO software reset count: 3"}),
              logs.with(LOG_LVL_INFO));
    std::vector<Bytes> sets = commands(2, 101);
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ((Bytes{2, 101, 0, 0, 0xFF, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), sets[0]);
    EXPECT_EQ(1u, commands(1, 101).size());
}

// A daemon failure, a refused read (code 0x7) and a four-byte reply each give one warning and no
// clear. The short reply still logs the two counters its bytes hold, and its warning names 4 of
// the 10 bytes expected.
TEST_F(Saskel, ResetCountersNotReadWholeAreKept) {
    struct Case {
        const char* what;
        SimLopAnswer answer;
        std::vector<std::string> counted;
        const char* warning;
    } const cases[] = {
        {"daemon failure", {1, 0, {}}, {}, "logResetCounters get error: "},
        {"refused",
         {0, 7, {5, 0, 2, 0, 0, 0, 0, 0, 3, 0}},
         {},
         "logResetCounters get error: result code 0x7"},
        {"four bytes",
         {0, 0, {5, 0, 2, 0}},
         {"LUMO total reset count: 5", "LUMO watchdog reset count: 2"},
         "logResetCounters get error: reply holds 4 of 10"},
    };
    auto svc = saskel();
    for (const Case& c : cases) {
        logs.clear();
        // Limits commands() to this pass.
        daemon.clearReceived();
        daemon.setAnswer(101, kOwn, 0, c.answer);
        svc->logResetCounters();
        EXPECT_EQ(c.counted, logs.with(LOG_LVL_INFO)) << c.what;
        std::vector<std::string> warns = logs.with(LOG_LVL_WARNING);
        ASSERT_EQ(1u, warns.size()) << c.what;
        EXPECT_EQ(0u, warns[0].find(c.warning)) << c.what << ": " << warns[0];
        EXPECT_TRUE(commands(2, 101).empty()) << c.what;
    }
}

// Zero counters log nothing at INFO. The clear still goes out once, fails at the daemon, is not
// retried, and leaves one "set error" warning.
TEST_F(Saskel, FailingClearIsNotRepeated) {
    auto svc = saskel();
    daemon.setAnswer(101, kOwn, 0, {0, 0, Bytes(10, 0)});
    // Set commands get a daemon failure; reads get ten zero bytes.
    daemon.setHandler(101, kOwn, [](uint8_t action, uint8_t, const Bytes&) -> SimLopAnswer {
        if (action == 2) {
            return {1, 0, {}};
        }
        return {0, 0, Bytes(10, 0)};
    });
    svc->logResetCounters();
    EXPECT_TRUE(logs.with(LOG_LVL_INFO).empty());
    EXPECT_EQ(1u, commands(2, 101).size());
    std::vector<std::string> warns = logs.with(LOG_LVL_WARNING);
    ASSERT_EQ(1u, warns.size());
    EXPECT_EQ(0u, warns[0].find("logResetCounters set error: "));
}

TEST_F(Saskel, InventoryWithEveryReadingFailing) {
    // The daemon default and the explicit objects all fail, including 14, which the CPLD readings
    // use.
    daemon.setDefaultAnswer(kFailed);
    for (uint16_t obj : {108, 109, 125, 244, 245, 246, 250, 252, 253, 254, 259}) {
        daemon.setAnswer(obj, kOwn, 0, kFailed);
    }
    daemon.setAnswer(14, kOwn, 0, kFailed);
    auto svc = saskel();
    // The one entry already present is kept and the devices are appended after it: mainboard at 1,
    // cpld at 2, CPU at 3, and no supply entries, since every supply reading fails.
    std::vector<HwVerInfo::Device> out(1);
    svc->getHwVerInfo(out);
    ASSERT_EQ(4u, out.size());
    EXPECT_EQ("mainboard", out[1].name);
    EXPECT_EQ(7u, out[1].kind);
    EXPECT_EQ("Norv", out[1].description);
    EXPECT_EQ(5u, out[1].attributes.size());
    for (const auto& kv : out[1].attributes) {
        EXPECT_EQ("N/A", kv.second) << kv.first;
    }
    EXPECT_EQ("cpld", out[2].name);
    EXPECT_EQ("N/A", out[2].attributes["version"]);
    EXPECT_EQ("Test CPU", out[3].description);
    // Three board readings, the CPLD and four readings of each supply.
    EXPECT_EQ(12u, logs.with(LOG_LVL_WARNING).size());
    // Each of the two supplies fails its model-number read once.
    EXPECT_EQ(2u, logs.with(LOG_LVL_WARNING, "getPsuInfo(Model Number) read error: ").size());
    EXPECT_EQ(1u, logs.with(LOG_LVL_WARNING, "getCpldInfo error: ").size());
}

// With these four objects answering absent, only one supply is listed and no warning is logged.
// The order is mainboard, cpld, CPU, then psu1 with kind 8.
TEST_F(Saskel, InventoryOfABoardWithOneSupply) {
    for (uint16_t obj : {252, 253, 254, 259}) {
        daemon.setAnswer(obj, kOwn, 0, HalSim::seepromAbsent());
    }
    daemon.setAnswer(14, kOwn, 0, {0, 0, {0x2A}});
    auto svc = saskel();
    std::vector<HwVerInfo::Device> out;
    svc->getHwVerInfo(out);
    ASSERT_EQ(4u, out.size());
    EXPECT_EQ("MB2D77310", out[0].attributes["Assembly serial"]);
    EXPECT_EQ("200-0451-07", out[0].attributes["PCN level"]);
    EXPECT_EQ("400-0301-11", out[0].attributes["Level 400 part"]);
    // The CPLD byte is shown as lower-case hex with a 0x prefix.
    EXPECT_EQ("0x2a", out[1].attributes["version"]);
    EXPECT_EQ("psu1", out[3].name);
    EXPECT_EQ(8u, out[3].kind);
    EXPECT_EQ("PWS-1K1", out[3].description);
    EXPECT_EQ((std::map<std::string, std::string>{{"Location", "1"},
                                                  {"Manufacturer", "Wrenfield"},
                                                  {"Revision", "A2"},
                                                  {"Serial number", "P1S00417"}}),
              out[3].attributes);
    EXPECT_TRUE(logs.with(LOG_LVL_WARNING).empty());
}

TEST_F(Saskel, SupplyWithAnEmptyTextIsLeftOutSilently) {
    // An empty text drops that supply without a warning, so psu2 is the only one listed.
    daemon.setAnswer(246, kOwn, 0, {0, 0, HalSim::psuText("")});
    auto svc = saskel();
    std::vector<HwVerInfo::Device> out;
    svc->getPsuInfo(out);
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ("psu2", out[0].name);
    EXPECT_TRUE(logs.with(LOG_LVL_WARNING).empty());
}

// Saskel returns slot 0 without a LOP request, since all six recorded commands come from startup.
// These are four CPLD register reads on object 14 in the order 6, 16, 20, 26, then the counter
// read on 101 and its clear.
TEST_F(Saskel, StartupLogsCpldEventsThenCounters) {
    daemon.setAnswer(101, kOwn, 0, {0, 0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    auto svc = saskel();
    EXPECT_EQ(0, svc->getChassisSlotId());
    svc->logStartupInfo();
    std::vector<Bytes> cmds = commands();
    ASSERT_EQ(6u, cmds.size());
    // The four CPLD registers, in order, then the counters' read and clear.
    const uint8_t regs[] = {6, 16, 20, 26};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(14, cmds[i][1]);
        // Byte 3 of each recorded CPLD read carries the register number.
        EXPECT_EQ(regs[i], cmds[i][3]);
    }
    EXPECT_EQ(101, cmds[4][1]);
    EXPECT_EQ(2, cmds[5][0]);
}

// Galmuth starts its MAC offsets at 2 and Ostravin at 0. Setting the current offset leaves the
// initial one unchanged, and of the limits checked, auxLimit is 8 for Galmuth and 16 for Ostravin.
TEST_F(Saskel, GalmuthAndOstravin) {
    auto g = saskel<Hal::GalmuthPlatformSvc>();
    auto o = saskel<Hal::OstravinPlatformSvc>();
    EXPECT_EQ(2, g->initMacOffset());
    EXPECT_EQ(2, g->currentMacOffset());
    EXPECT_EQ(0, o->initMacOffset());
    EXPECT_EQ(0, o->currentMacOffset());
    g->currentMacOffset(9);
    EXPECT_EQ(2, g->initMacOffset());
    EXPECT_EQ(9, g->currentMacOffset());
    PlatformSvc::PlatformLimit lg, lo;
    g->getPlatformLimit(lg);
    o->getPlatformLimit(lo);
    EXPECT_EQ(8u, lg.auxLimit);
    EXPECT_EQ(16u, lo.auxLimit);
    EXPECT_EQ(4094u, lo.maxVlans);
    EXPECT_EQ(32u, lo.maxTrunks);
    EXPECT_EQ(256u, lo.maxStaticL2s);

    Hal::PlatformSvc::MacInfo info;
    g->getMacInfo(info);
    for (uint8_t flag : {0, 1}) {
        Hal::Intfc ifc;
        ifc.name = "eth3";
        ifc.hidden = flag;
        std::string admin = "mgmt0";
        Bytes viaRule, direct;
        // The chassis rule moves the current offset on: both start alike.
        g->currentMacOffset(2);
        g->assignIfcMac(ifc, 1, 3, admin, viaRule);
        g->currentMacOffset(2);
        g->assignSaskelBasedMac(ifc, 1, 3, direct);
        // For both values of hidden, assignIfcMac gives the same bytes as assignSaskelBasedMac
        // once both start from offset 2.
        EXPECT_EQ(direct, viaRule) << int(flag);
    }
}

TEST_F(Saskel, CmosRefusedMeansNoService) {
    // With ioperm refused, neither variant can build its CMOS accessor, so construction throws
    // DevIOErr.
    hw.sim().ports().refuseIoperm(EPERM);
    EXPECT_THROW(saskel<Hal::GalmuthPlatformSvc>(), Hal::DevIOErr);
    EXPECT_THROW(saskel<Hal::OstravinPlatformSvc>(), Hal::DevIOErr);
}

}  // namespace
