/*
 * Checks the Saskel annunciator family over a LOP command device whose daemon records each
 * datagram and can be set to answer or fail. LED tests compare request bytes after the daemon's
 * 8-byte header and feed reply payloads to ledGet. decodeLedReply is tested directly for its slot
 * and object checks. Disk bay tests build a small sysfs tree under the fixture root and read each
 * SCSI host's em_message attribute, stepping blink toggles with the fixture clock. The LED-less
 * annunciators are instantiated through a template that supplies their LCD methods.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LogLines.h"
#include "LopFixture.h"
#include "core/SvcErr.h"
#include "dev/lop/MkLopCmdDev.h"
#include "svc/annun/JuskSccpAnnunSvc.h"
#include "svc/annun/SaskelAnnunSvc.h"
#include "svc/annun/ServerAnnunSvc.h"

namespace {

using namespace Hal;
using LopTest::Bytes;
using LopTest::thrownText;

// command() strips this header from every received datagram.
const size_t kDaemonHeader = 8;

class SaskelLeds : public LopTest::Fixture {
protected:
    void SetUp() override {
        LopTest::Fixture::SetUp();
        lop.reset(new MkLopCmdDev<1040>());
        // The service is built on *lop, so TearDown releases the service before the device.
        svc.reset(new OstravinAnnunSvc(*lop));
    }
    void TearDown() override {
        svc.reset();
        lop.reset();
    }

    void set(unsigned led, unsigned color, unsigned blink) {
        LedFunction l = LedFunction(led);
        LedColor c = LedColor(color);
        unsigned slot = 3, timeout = 0;
        svc->ledSet(l, c, blink, slot, timeout);
    }
    // The LOP command of the `n`th datagram the daemon got (from 1).
    Bytes command(size_t n) {
        // An empty result when the nth datagram never arrived makes a missing send fail the
        // comparison rather than index past the end.
        if (!daemonGot(n)) {
            return Bytes();
        }
        auto got = daemon.received();
        return Bytes(got[n - 1].bytes.begin() + kDaemonHeader, got[n - 1].bytes.end());
    }

    HalTest::LogLines log;
    std::unique_ptr<MkLopCmdDev<1040>> lop;
    std::unique_ptr<SaskelAnnunSvc> svc;
};

TEST_F(SaskelLeds, SetRequestsByLedAndColour) {
    struct {
        unsigned led, color, blink;
        Bytes sent;
    } const cases[] = {
        {0, 2, 1, {0x02, 0x3A, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x04, 0x64}},
        {2,
         0,
         5,
         {0x02, 0x3B, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x00}},  // off wins
        {2, 1, 0, {0x02, 0x3B, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x02, 0x64}},
        {0, 3, 0, {0x02, 0x3A, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x01, 0x64}},
    };
    // Byte 1 is the object: 0x3A for status, 0x3B for alarm. Bytes 10 to 12 are action (1 off, 2
    // steady, 4 blinking), colour (1 red, 2 green, 4 amber) and 0x64, or 0xFF and 0 when off.
    // Amber at 1 Hz on status gives 4, 4.
    size_t n = 0;
    for (auto const& c : cases) {
        set(c.led, c.color, c.blink);
        EXPECT_EQ(c.sent, command(++n)) << c.led << "/" << c.color;
    }
    size_t sent = daemon.received().size();
    // LEDs 1, 3 and 4 and colour 4 throw BadParmSvcErr before anything is sent, as the unchanged
    // datagram count confirms.
    for (unsigned led : {1u, 3u, 4u}) {
        EXPECT_EQ("ledSet: unrecognized led object id", thrownText<BadParmSvcErr>([&] { set(led, 1, 0); }));
    }
    EXPECT_EQ("ledSet: unrecognized led color", thrownText<BadParmSvcErr>([&] { set(2, 4, 0); }));
    EXPECT_EQ(sent, daemon.received().size());

    // A failed exchange is only logged.
    daemon.failNext(1);
    set(0, 1, 0);
    // The daemon's failure status surfaces as a warning, not an exception.
    ASSERT_EQ(1u, log.with(LOG_LVL_WARNING, "ledSet error: LopDev: sendLopCmd: Trelld status: 1").size());
}

TEST_F(SaskelLeds, GetDecodesTheReply) {
    struct {
        Bytes payload;
        LedColor color;
        unsigned blink;
        const char* warning;  // null: none
    } const cases[] = {
        {{4, 4, 100}, LED_AMBER, 4, nullptr},
        {{2, 1, 100}, LED_RED, 0, nullptr},
        {{1, 2, 0}, LED_OFF, 0, nullptr},      // off whatever the colour
        {{2, 9, 100}, LED_GREEN, 0, nullptr},  // an unknown colour leaves it
        {{7, 4, 100}, LED_AMBER, 9, "Wrong action"},
        {{4, 4}, LED_GREEN, 9, "bad packet size."},
        {{4, 4, 100, 0}, LED_GREEN, 9, "bad packet size."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.payload.size());
        // Each reply payload sits after two zero bytes; for example {4, 4, 100} reads back as
        // amber with blink 4.
        daemon.setAnswer(SaskelAnnunSvc::kAlarmLedObj, 1, 0, {0, 0, c.payload});
        log.clear();
        LedFunction led = LED_ALARM;
        LedColor color = LED_GREEN;
        unsigned blink = 9, slot = 0, timeout = 7;
        svc->ledGet(led, color, blink, slot, timeout);
        // Colour is decoded before the action is checked, so "Wrong action" still leaves amber.
        // Unknown colour 9 leaves green but sets blink to 0. A payload other than three bytes
        // changes nothing.
        EXPECT_EQ(c.color, color);
        EXPECT_EQ(c.blink, blink);
        EXPECT_EQ(7u, timeout);
        auto warnings = log.with(LOG_LVL_WARNING);
        // Reply errors are caught inside ledGet and logged as exactly one warning rather than
        // thrown.
        if (c.warning == nullptr) {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(1u, warnings.size());
            EXPECT_EQ(
                std::string(
                    "ledGet exception: SaskelAnnunciator Service: SaskelAnnunciator Reply Pkt Error:  ") +
                    c.warning,
                warnings[0]);
        }
    }
    LedFunction led = LED_STATUS_ALT;
    LedColor color = LED_GREEN;
    unsigned blink = 0, slot = 0, timeout = 0;
    // LED_STATUS_ALT has no object here, so it is refused with a throw, not a warning.
    EXPECT_EQ("ledGet: unrecognized led object id",
              thrownText<BadParmSvcErr>([&] { svc->ledGet(led, color, blink, slot, timeout); }));
}

TEST(SaskelLedReply, SlotAndObjectOfTheReplyAreChecked) {
    Bytes good = {0x01, 0x3A, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x02, 0x64};
    struct {
        size_t at;
        uint8_t value;
        const char* detail;
    } const faults[] = {{4, 0xFF, "wrong slot"}, {1, 0x3B, "wrong obj id"}, {2, 0x02, "wrong obj id"}};
    LedColor color = LED_OFF;
    unsigned blink = 9;
    // 314 is 0x013A, the object id the reply carries low byte first in bytes 1 and 2, so altering
    // either is a wrong object. Byte 4 is checked as the slot.
    SaskelAnnunSvc::decodeLedReply(good, 314, color, blink);
    EXPECT_EQ(LED_GREEN, color);
    EXPECT_EQ(0u, blink);
    for (auto const& f : faults) {
        Bytes bad = good;
        bad[f.at] = f.value;
        EXPECT_EQ(
            std::string("SaskelAnnunciator Service: SaskelAnnunciator Reply Pkt Error:  ") + f.detail,
            thrownText<SaskelAnnunReplyErr>([&] { SaskelAnnunSvc::decodeLedReply(bad, 314, color, blink); }));
    }
}

// Disk bays behind the SGPIO helper: the controller's hosts under the
// fixture root, bay index 0 on host0 and index 1 on host1.
class SaskelDisks : public SaskelLeds {
protected:
    void SetUp() override {
        SaskelLeds::SetUp();
        // The controller directory gets ata1 and host0's block device, and both hosts' em_message
        // files start empty so each write can be read back.
        std::string ctrl = root.file("/sys/devices/pci0000:00/0000:00:1f.2");
        std::filesystem::create_directories(ctrl + "/ata1");
        std::filesystem::create_directories(ctrl + "/host0/target0:0:0/0:0:0:0/block");
        for (int h : {0, 1}) {
            root.write(attr(h), "");
        }
    }
    static std::string attr(int host) {
        return "/sys/class/scsi_host/host" + std::to_string(host) + "/em_message";
    }
    std::string content(int host) { return HalTest::readFile(root.file(attr(host))); }
};

TEST_F(SaskelDisks, ReversedBaysAndRefusals) {
    HdLedNum fault = HD_LED_FAULT;
    // 4194304 is 1 << 22 for fault, and later 524288 is 1 << 19 for locate. Bays map in reverse: 0
    // onto host1, 1 onto host0.
    svc->hdLedSet(0, fault, true, false);
    EXPECT_EQ("4194304\n", content(1));  // bay 0 counts from the other end
    EXPECT_EQ("", content(0));
    HdLedNum activity = HD_LED_ACTIVITY;
    svc->hdLedSet(1, activity, true, false);
    EXPECT_EQ("", content(0)) << "the disk controller drives the activity LED";

    for (int hd : {2, -1}) {
        EXPECT_EQ("hdLedSet() - incorrect hdnum.",
                  thrownText<BadParmSvcErr>([&] { svc->hdLedSet(hd, fault, true, false); }));
    }
    HdLedNum three = HdLedNum(3);
    EXPECT_EQ("hdLedSet() - incorrect led num.",
              thrownText<BadParmSvcErr>([&] { svc->hdLedSet(1, three, true, false); }));

    // GalmuthAnnunSvc takes bay 7 and LED 3, both refused above, without throwing and writes
    // nothing.
    GalmuthAnnunSvc none(*lop);
    none.hdLedSet(7, three, true, true);
    EXPECT_EQ("", content(0));
}

TEST_F(SaskelDisks, BlinkingToSteadyStopsTheBlinkFirst) {
    HdLedNum locate = HD_LED_LOCATE;
    // Blinking writes the on value at once, and the timer writes 0 after 500 ms.
    svc->hdLedSet(1, locate, true, true);
    EXPECT_EQ("524288\n", content(0));
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(HalTest::eventually([&] { return content(0) == "0\n"; }));
    // Going steady stops the blink before writing, so two more seconds leave 1 << 19 in place.
    svc->hdLedSet(1, locate, true, false);
    EXPECT_EQ("524288\n", content(0));
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ("524288\n", content(0));
    // A service released while a bay blinks leaves no toggle behind.
    svc->hdLedSet(1, locate, true, true);
    // TearDown's second reset of svc is then a no-op on an empty pointer.
    svc.reset();
    clock.advance(std::chrono::seconds(2));
}

// The LED-less annunciators, made concrete here.
template <class Base>
struct LcdLess : Base {
    void lcdRegister(uint16_t) override {}
    void lcdUnregister() override {}
};

TEST(LedLessAnnun, LedsTakeNoCommands) {
    // Both services take ledInit, ledSet and ledGet without changing any argument, and report the
    // LCD as available but never active.
    LcdLess<ServerAnnunSvc> server;
    LcdLess<JuskSccpAnnunSvc> sccp;
    for (AnnunSvc* svc : {static_cast<AnnunSvc*>(&server), static_cast<AnnunSvc*>(&sccp)}) {
        LedFunction led = LED_ALARM;
        LedColor color = LED_RED;
        unsigned blink = 1, slot = 2, timeout = 3;
        svc->ledInit();
        svc->ledSet(led, color, blink, slot, timeout);
        svc->ledGet(led, color, blink, slot, timeout);
        EXPECT_EQ(LED_RED, color);
        EXPECT_EQ(1u, blink);
        EXPECT_TRUE(svc->lcdAvailable());
        EXPECT_FALSE(svc->lcdIsActive());
    }
}

}  // namespace
