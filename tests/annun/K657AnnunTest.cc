/*
 * Checks the K657 annunciator service against two simulated CAN PICs, blade3 on bus 1 and chassis
 * on bus 2, by decoding the frames each PIC recorded. The fixture gives the service both bus
 * devices: slot 3 requests reach blade3 and slot 0 requests reach chassis. A recording runner
 * captures the shell commands that stop and start LCDd. LED sets travel as code 0x52, gets as 0x53
 * and LCD routing as 0x21. The frequency-to-rate conversion is tested on its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "LogLines.h"
#include "SimCanDaemon.h"
#include "base/CommandRunner.h"
#include "core/SvcErr.h"
#include "dev/can/CanDevErr.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "svc/annun/K657AnnunSvc.h"

namespace {

using namespace Hal;
typedef std::vector<uint8_t> Bytes;

const char kStart[] = "/usr/sbin/LCDd -c /etc/sysconfig/lcdproc/LCDd_korvel.conf &";

// A PIC that takes LED and LCD commands and answers LED gets with the data
// the test sets.
class LedPic : public HalSim::SimCanPic {
public:
    using SimCanPic::SimCanPic;
    // The mutex keeps this and handle() from touching m_get at the same time.
    void answerGet(Bytes data) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_get = std::move(data);
    }

protected:
    // Only codes 0x52, 0x53 and 0x21 are accepted, and 0x53 is answered with the stored data. Any
    // other code is refused by returning false.
    bool handle(uint8_t code, const std::vector<uint8_t>&, std::vector<uint8_t>& reply) override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (code == 0x53) {
            reply = m_get;
        }
        return code == 0x52 || code == 0x53 || code == 0x21;
    }

private:
    std::mutex m_mutex;
    // Four zero bytes are the answer until answerGet() replaces them.
    Bytes m_get = {0, 0, 0, 0};
};

struct Frame {
    uint8_t code;
    Bytes data;
    bool operator==(Frame const& o) const { return code == o.code && data == o.data; }
};

// Hex output makes gtest failure messages show each frame's code and data bytes readably.
std::ostream& operator<<(std::ostream& os, Frame const& f) {
    os << std::hex << "0x" << int(f.code) << " {";
    for (uint8_t b : f.data) {
        os << " " << int(b);
    }
    return os << " }" << std::dec;
}

// The code is byte 1 without its top bit and the data is everything from byte 6 on; the bytes in
// between are dropped.
std::vector<Frame> framesOf(HalSim::SimCanPic& pic) {
    std::vector<Frame> out;
    for (auto const& f : pic.commands()) {
        out.push_back({uint8_t(f.at(1) & 0x7F), Bytes(f.begin() + 6, f.end())});
    }
    return out;
}

class K657Annun : public HalTest::DaemonFixture<HalSim::SimCanDaemon> {
protected:
    void SetUp() override {
        HalTest::DaemonFixture<HalSim::SimCanDaemon>::SetUp();
        daemon.attachPic(1, &blade3);
        daemon.attachPic(2, &chassis);
        // An empty file is enough for lcdRegister to find the daemon binary; one test removes it
        // to see the failure.
        root.write("/usr/sbin/LCDd", "");
        bus1.reset(new MkCanPicCmdDev<1040, false, 1>());
        bus2.reset(new MkCanPicCmdDev<1040, false, 2>());
        // The service is given raw pointers to the buses, so TearDown resets it before them and
        // stops the daemon last.
        svc.reset(new K657AnnunSvc(bus1.get(), bus2.get()));
    }
    void TearDown() override {
        svc.reset();
        bus2.reset();
        bus1.reset();
        daemon.stop();
    }

    void set(unsigned led, unsigned color, unsigned blink, unsigned slot) {
        LedFunction l = LedFunction(led);
        LedColor c = LedColor(color);
        unsigned timeout = 0;
        svc->ledSet(l, c, blink, slot, timeout);
    }

    LedPic blade3{8};
    LedPic chassis{0x50};
    Cmd::ScopedRecordingRunner cmds;
    HalTest::LogLines log;
    std::unique_ptr<MkCanPicCmdDev<1040, false, 1>> bus1;
    std::unique_ptr<MkCanPicCmdDev<1040, false, 2>> bus2;
    std::unique_ptr<K657AnnunSvc> svc;
};

TEST_F(K657Annun, LedCommandsBySlot) {
    // Building the service ran only killall -9 LCDd.
    EXPECT_EQ(std::vector<std::string>({"killall -9 LCDd"}), cmds.rec().commands());
    set(0, 1, 0, 3);    // status green, blade 3
    set(4, 0, 8, 3);    // off: the frequency goes unsent
    set(1, 2, 1, 3);    // 1 Hz is steady
    set(7, 4, 100, 3);  // no refusal: the number as given, colour 4 as 2
    set(2, 3, 4, 0);    // alarm red at 4 Hz, the chassis
    set(3, 2, 3, 0);
    // Data reads as LED byte, on flag, colour (1 red, 2 green, 3 amber) and rate (0 steady; 1, 2,
    // 3 for 2, 4, 8 Hz). So alarm red at 4 Hz gives {2, 1, 1, 2}, and 100 Hz gives rate 3.
    EXPECT_EQ(std::vector<Frame>(
                  {{0x52, {1, 1, 2, 0}}, {0x52, {4, 0, 3, 0}}, {0x52, {1, 1, 3, 0}}, {0x52, {7, 1, 2, 3}}}),
              framesOf(blade3));
    EXPECT_EQ(std::vector<Frame>({{0x52, {2, 1, 1, 2}}, {0x52, {3, 1, 3, 1}}}), framesOf(chassis));
}

TEST_F(K657Annun, LedGetAnswers) {
    struct {
        Bytes response;
        LedColor color;
        unsigned blink;
    } const cases[] = {
        {{2, 1, 3, 1}, LED_AMBER, 2},
        {{2, 1, 1, 0}, LED_RED, 0},
        {{2, 1, 2, 3}, LED_GREEN, 8},
        {{2, 0, 1, 2}, LED_OFF, 4},  // not on: off whatever the colour
    };
    for (auto const& c : cases) {
        // Replacing the answer and clearing the log per case leaves exactly one 0x53 request to
        // compare.
        chassis.answerGet(c.response);
        chassis.clearCommands();
        LedFunction led = LED_ALARM;
        LedColor color = LED_GREEN;
        unsigned blink = 9, slot = 0, timeout = 6;
        svc->ledGet(led, color, blink, slot, timeout);
        EXPECT_EQ(c.color, color);
        EXPECT_EQ(c.blink, blink);
        EXPECT_EQ(6u, timeout);
        // The request is {2, 0, 3, 0} whatever answer follows, and the timeout is never written,
        // so it keeps 6.
        EXPECT_EQ(std::vector<Frame>({{0x53, {2, 0, 3, 0}}}), framesOf(chassis));
    }
    // A PIC that does not answer is the caller's to handle.
    daemon.detachPic(1, 8);
    LedFunction led = LED_STATUS;
    LedColor color = LED_GREEN;
    unsigned blink = 0, slot = 3, timeout = 0;
    EXPECT_THROW(svc->ledGet(led, color, blink, slot, timeout), CanDevErr);
}

TEST_F(K657Annun, LcdRegistrationRestartsTheDaemon) {
    cmds.rec().clear();
    // Registration stops LCDd with TERM, sends 0x21 {0x06, 0} for slot 2 and starts the daemon in
    // the background.
    svc->lcdRegister(2);
    EXPECT_EQ(std::vector<std::string>({"killall -TERM LCDd", kStart}), cmds.rec().commands());
    EXPECT_EQ(std::vector<Frame>({{0x21, {0x06, 0}}}), framesOf(chassis));
    EXPECT_TRUE(svc->lcdIsActive());
    EXPECT_TRUE(log.has(LOG_LVL_INFO, "LCDd daemon started."));

    // Broadcast sends 0x7F as the first data byte and stops the daemon.
    svc->lcdToBroadcast();
    EXPECT_FALSE(svc->lcdIsActive());
    EXPECT_EQ((std::vector<Frame>{{0x21, {0x06, 0}}, {0x21, {0x7F, 0}}}), framesOf(chassis));
    EXPECT_EQ("killall -TERM LCDd", cmds.rec().commands().back());

    cmds.rec().clear();
    chassis.clearCommands();
    EXPECT_EQ("lcdRegister() - unrecognized slot and non-broadcast",
              HalTest::thrownText<BadParmSvcErr>([&] { svc->lcdRegister(9); }));
    EXPECT_EQ(std::vector<std::string>({"killall -TERM LCDd"}), cmds.rec().commands());
    EXPECT_TRUE(chassis.commands().empty());

    std::remove(root.file("/usr/sbin/LCDd").c_str());
    cmds.rec().clear();
    // Slot 0 sends the same 0x7F. With the binary missing, the start is given up after the error
    // log and the service stays inactive.
    svc->lcdRegister(0);
    EXPECT_FALSE(svc->lcdIsActive());
    EXPECT_TRUE(log.has(LOG_LVL_ERR, "Failed to start LCD: /usr/sbin/LCDd not found"));
    EXPECT_EQ(std::vector<std::string>({"killall -TERM LCDd"}), cmds.rec().commands());
    EXPECT_EQ((std::vector<Frame>{{0x21, {0x7F, 0}}}), framesOf(chassis));

    // These flags are only stored and read back.
    svc->lcdSetUserDisabled(true);
    svc->fwSetUpdating(true);
    EXPECT_TRUE(svc->lcdGetUserDisabled());
    EXPECT_TRUE(svc->fwGetUpdating());
}

TEST(K657LedRate, FrequencyToRateCode) {
    struct {
        unsigned hz;
        _VoltraneLedRate_t rate;
    } const cases[] = {{0, LED_RATE_STEADY}, {1, LED_RATE_STEADY}, {2, LED_RATE_2HZ}, {3, LED_RATE_2HZ},
                       {4, LED_RATE_4HZ},    {7, LED_RATE_4HZ},    {8, LED_RATE_8HZ}, {100, LED_RATE_8HZ}};
    for (auto const& c : cases) {
        unsigned hz = c.hz;
        _VoltraneLedRate_t rate = LED_RATE_8HZ;
        // Rates round down: 0 and 1 Hz are steady, 2 to 3 give 2 Hz, 4 to 7 give 4 Hz and 8 or
        // more give 8 Hz. Rate starts at 8 Hz so the steady cases prove it is written.
        K657AnnunSvc::ledFreq2Rate(hz, rate);
        EXPECT_EQ(c.rate, rate) << c.hz;
    }
}

}  // namespace
