/*
 * Tests of the CAN PIC command device's I2C bus lock and of I2C transactions through a PIC, run
 * against the fixture's simulated daemon on the fake clock. The contention table calls lockI2CBus
 * once per case on a freshly attached PIC and compares the result, the logged lines, the commands
 * the PIC saw and the time slept. The other two tests configure a multiplexer behind the remote
 * PIC and drive a raw read through exeCmd. All of them read what a PIC received through steps().
 */
#include <chrono>
#include <functional>

#include "CanFixture.h"
#include "LogLines.h"
#include "dev/can/MkCanPicCmdDev.h"

namespace {

using CanTest::Bytes;
using CanTest::canErr;
using std::chrono::milliseconds;

// A log level with its text, so that a comparison checks both.
typedef std::pair<Hal::LogLevel, std::string> Line;

class CanI2c : public CanTest::Fixture {
protected:
    // The lines of the lock operations, without the command device's own
    // debug lines of each exchange.
    static std::vector<Line> lockLines(const HalTest::LogLines& log) {
        std::vector<Line> out;
        for (const auto& l : log.all()) {
            // Lines whose text begins with "1.1040]" are dropped; every other line is kept in the
            // order it was logged, whatever its level.
            if (l.text.compare(0, 7, "1.1040]") != 0) {
                out.emplace_back(l.level, l.text);
            }
        }
        return out;
    }
    // The codes and data bytes of what a PIC was sent.
    static std::vector<Bytes> steps(HalSim::SimCanPic& pic) {
        std::vector<Bytes> out;
        for (const Bytes& f : pic.commands()) {
            // The command code is the low seven bits of the frame's second byte, and the data
            // starts at byte 6; a second byte of 0xb0 gives the code 0x30.
            Bytes s = {static_cast<uint8_t>(f[1] & 0x7f)};
            s.insert(s.end(), f.begin() + 6, f.end());
            out.push_back(s);
        }
        return out;
    }
};

// One lockI2CBus call on the fake clock per case: what the PIC answers, the
// result, the lines logged, the commands sent and the time slept.
TEST_F(CanI2c, LockContentionTable) {
    // The lock carries 0 and the host id 13 that the daemon is given in most cases; the release
    // carries 1 and 0.
    const Bytes lock = {0x30, 0, 13};
    const Bytes release = {0x30, 1, 0};
    const Bytes reset = {0x03, 3};
    const Line busy = {Hal::LOG_LVL_WARNING, "I2C bus currently busy\n"};
    const Line success = {Hal::LOG_LVL_INFO, "I2C lock successful.\n"};
    // myId is the host id in hex without leading zeros: host 13 gives "d", host 28 "1c", host 0
    // "0".
    auto locked = [](int slot, int locks, const char* myId = "d") {
        return Line{Hal::LOG_LVL_DEBUG, std::string("I2C bus currently locked by another blade  (myId=0x") +
                                            myId + ", remoteSlot=" + std::to_string(slot) +
                                            "), locks=" + std::to_string(locks) + " Retrying...\n"};
    };
    std::vector<Line> tenContentions, thirtyTimeouts;
    std::vector<Bytes> tenSteps;
    // Ten contentions with slot 3 each send a lock. The device then sends one reset and one more
    // lock, which succeeds.
    for (int i = 1; i <= 10; ++i) {
        tenContentions.push_back(locked(3, i));
        tenSteps.push_back(lock);
    }
    tenContentions.push_back(
        {Hal::LOG_LVL_NOTICE, "Resetting I2C bus after 10 lock contentions with slot 3\n"});
    tenContentions.push_back({Hal::LOG_LVL_NOTICE, "I2C lock successful after 10 lock contentions\n"});
    tenSteps.push_back(reset);
    tenSteps.push_back(lock);
    // A mute PIC makes each of 30 attempts log a caught timeout, and a final error line then gives
    // up with status 1.
    for (int i = 0; i < 30; ++i) {
        thirtyTimeouts.push_back(
            {Hal::LOG_LVL_WARNING,
             "Caught Can exception: CanPicDev: 1.1040] Command failed.  Morid status: 5 CAN "
             "request Timeout cmd:0x30 src:0xd dst:0xe\n\n"});
    }
    thirtyTimeouts.push_back({Hal::LOG_LVL_ERR, "I2C bus lock failure - giving up. status = 1\n"});

    struct Case {
        const char* name;
        uint8_t host;
        std::function<void(HalSim::SimCanPic&)> setup;
        unsigned char result;
        std::vector<Line> lines;
        std::vector<Bytes> sent;  // empty: not compared
        // The fake-clock sleep of the call. Each contention costs 2500 ms for host 13, 4500 ms for
        // host 28 and 1000 ms for host 0, and each busy answer costs 1000 ms, so 30 busy answers
        // cost 30000 ms.
        milliseconds slept;
    } cases[] = {
        {"free", 13, [](HalSim::SimCanPic&) {}, 0, {}, {lock}, milliseconds(0)},
        {"busy once",
         13,
         [](HalSim::SimCanPic& p) { p.scriptLock(1, 0, 1); },
         0,
         {busy, success},
         {lock, lock},
         milliseconds(1000)},
        {"two contentions",
         13,
         [](HalSim::SimCanPic& p) { p.scriptLock(2, 3, 2); },
         0,
         {locked(1, 1),
          locked(1, 2),
          {Hal::LOG_LVL_NOTICE, "I2C lock successful after 2 lock contentions\n"}},
         {lock, lock, lock},
         milliseconds(2 * (1000 + 1500))},
        {"one contention",
         13,
         [](HalSim::SimCanPic& p) { p.scriptLock(2, 7, 1); },
         0,
         {locked(2, 1), {Hal::LOG_LVL_NOTICE, "I2C lock successful after 1 lock contention\n"}},
         {lock, lock},
         milliseconds(2500)},
        {"slot 8 waits longer",
         28,
         [](HalSim::SimCanPic& p) { p.scriptLock(2, 3, 1); },
         0,
         {locked(1, 1, "1c"), {Hal::LOG_LVL_NOTICE, "I2C lock successful after 1 lock contention\n"}},
         {},
         milliseconds(4500)},
        {"slot 1 does not",
         0,
         [](HalSim::SimCanPic& p) { p.scriptLock(2, 3, 1); },
         0,
         {locked(1, 1, "0"), {Hal::LOG_LVL_NOTICE, "I2C lock successful after 1 lock contention\n"}},
         {},
         milliseconds(1000)},
        {"held by slot 3 on ten attempts", 13, [](HalSim::SimCanPic& p) { p.scriptLock(2, 11, 30); }, 0,
         tenContentions, tenSteps, milliseconds(10 * 2500)},
        {"left owned by this blade",
         13,
         [](HalSim::SimCanPic& p) { p.setOwner(13); },
         0,
         {{Hal::LOG_LVL_WARNING, "I2C bus left in self owned state - release and retry\n"}, success},
         {lock, release, lock},
         milliseconds(1000)},
        {"a failing release",
         13,
         [](HalSim::SimCanPic& p) {
             // The PIC names this blade as owner, so the device releases before it locks again.
             // Because the release fails with 4, the device stops after the lock and the release
             // and still returns 0, with no sleep.
             p.setOwner(13);
             p.failRelease(4);
         },
         0,
         {{Hal::LOG_LVL_WARNING, "I2C bus left in self owned state - release and retry\n"},
          {Hal::LOG_LVL_WARNING, "I2C bus release failure = 4\n"},
          {Hal::LOG_LVL_WARNING, "Unable to release - continue as bus owner\n"}},
         {lock, release},
         milliseconds(0)},
        {"undefined status",
         13,
         [](HalSim::SimCanPic& p) { p.scriptLock(7, 0, 1); },
         0,
         {{Hal::LOG_LVL_WARNING, "CAN/PIC unexpected I2C lock status:7\n"}, success},
         {lock, lock},
         milliseconds(1000)},
        {"mute PIC",
         13,
         [](HalSim::SimCanPic& p) { p.setMute(true); },
         1,
         thirtyTimeouts,
         {},
         milliseconds(30000)},
        {"busy throughout",
         13,
         [](HalSim::SimCanPic& p) { p.scriptLock(1, 0, 40); },
         1,
         {},
         {},
         milliseconds(30000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new PIC for each case keeps scripted answers and recorded commands from carrying over;
        // it is detached at the end of the loop.
        daemon.setIds(1, {c.host, kOwnPic, 15});
        HalSim::SimCanPic pic(kOwnPic);
        daemon.attachPic(1, &pic);
        c.setup(pic);
        Hal::MkCanPicCmdDev<1040, false, 1> dev;
        HalTest::LogLines log;
        // The fake clock's sleep total grows across cases, so only the difference belongs to this
        // case.
        Hal::Time::Duration before = clock.fake().slept();
        EXPECT_EQ(c.result, dev.lockI2CBus(0, false));
        EXPECT_EQ(c.slept, clock.fake().slept() - before);
        std::vector<Line> lines = lockLines(log);
        // When a failing case lists no lines, only the count is checked: one line for each of the
        // 30 attempts plus the giving-up line.
        if (!c.lines.empty() || c.result == 0) {
            EXPECT_EQ(c.lines, lines);
        } else {
            EXPECT_EQ(31u, lines.size());
            EXPECT_EQ(Line(Hal::LOG_LVL_ERR, "I2C bus lock failure - giving up. status = 1\n"), lines.back());
        }
        if (!c.sent.empty()) {
            EXPECT_EQ(c.sent, steps(pic));
        }
        daemon.detachPic(1, kOwnPic);
    }
}

// The multiplexer behind a remote PIC is set in one transaction inside a
// lock and a release.
TEST_F(CanI2c, ConfigureTheMultiplexerBehindAPic) {
    Hal::MkCanPicCmdDev<1040, false, 1> dev;
    Hal::Hw::SimI2cMux mux;
    remotePic.i2c().attach(0x70, &mux);
    // 0xe0 is the write address of the mux at 0x70. The frames show a lock, a start, two writes
    // and a stop, then the release.
    dev.configI2cMux(0xe0, 4, kRemotePic, true);
    EXPECT_EQ((std::vector<Bytes>{
                  {0x30, 0, 13}, {0x31, 0}, {0x35, 0xe0, 0}, {0x35, 4, 0}, {0x32, 4}, {0x30, 1, 0}}),
              steps(remotePic));
    EXPECT_EQ(4, mux.control());
    EXPECT_FALSE(remotePic.owner().has_value());
    EXPECT_TRUE(ownPic.commands().empty());

    // Another blade's hold would be broken by a reset: an undefined status
    // every time.
    remotePic.scriptLock(7, 0, 30);
    remotePic.clearCommands();
    CanTest::Thrown got = canErr([&] { dev.configI2cMux(0xe0, 4, kRemotePic, true); });
    EXPECT_EQ("CanPicDev: Configure I2C mux failed. (error code:0x7)", got.text);
    EXPECT_EQ(7, got.code);
    EXPECT_EQ(30u, remotePic.commands().size());
}

// A read as the transactions over a PIC run it: the address written, a
// repeated start, then byte after byte.
TEST_F(CanI2c, ThePicsI2cMasterReachesTheDevicesOnItsBus) {
    Hal::MkCanPicCmdDev<1040, false, 1> dev;
    Hal::Hw::SimI2cEeprom eeprom(256 * 256);
    eeprom.load(0x0102, {0xa1, 0xb2, 0xc3});
    ownPic.i2c().attach(0x50, &eeprom);
    // The device's own lock is held for the whole exchange, around every exeCmd call.
    std::lock_guard<Hal::CanPicCmdDev> hold(dev);
    ASSERT_EQ(0, dev.lockI2CBus(0, false));
    morid::CanUdp req, rsp;
    auto write = [&](uint8_t b) {
        req.data[0] = b;
        req.data[1] = 0;
        dev.exeCmd(req, rsp, 0x35, 2);
        return rsp.data[1];
    };
    // A start, then the write address 0xa0 and the two offset bytes 0x01 and 0x02 that match the
    // EEPROM load at 0x0102. A repeated start (0x33) follows, then the read address 0xa1.
    req.data[0] = 0;
    dev.exeCmd(req, rsp, 0x31, 1);
    EXPECT_EQ(0, write(0xa0));
    write(0x01);
    write(0x02);
    dev.exeCmd(req, rsp, 0x33, 1);
    write(0xa1);
    Bytes got;
    for (int i = 0; i < 3; ++i) {
        // The second data byte is 1 on each read but the last, where it is 0.
        req.data[1] = i < 2 ? 1 : 0;
        dev.exeCmd(req, rsp, 0x36, 2);
        EXPECT_EQ(0, rsp.data[1]);
        got.push_back(rsp.data[0]);
    }
    dev.exeCmd(req, rsp, 0x32, 1);
    EXPECT_EQ(0, dev.releaseI2CBus(0, false));
    EXPECT_EQ((Bytes{0xa1, 0xb2, 0xc3}), got);

    // No device at the address: the read reports it.
    req.data[0] = 0;
    dev.exeCmd(req, rsp, 0x31, 1);
    write(0xa3);
    dev.exeCmd(req, rsp, 0x36, 2);
    EXPECT_EQ(HalSim::SimCanPic::kI2cNack, rsp.data[1]);
}

}  // namespace
