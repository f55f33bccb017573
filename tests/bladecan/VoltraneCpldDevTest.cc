/*
 * Tests VoltraneCpldDev against the simulated CAN daemon and this blade's own simulated PIC from
 * BladeFixture. A read asks the PIC for the CPLD image one block at a time, keeps it per slot
 * entry, serves later reads from that copy and falls back to it when the PIC is silent; the
 * image's version decides whether a third block is asked for. Other tests cover the chassis slot
 * count taken from the cached image, partial clears, cache updates from received frames, counter
 * clearing and the overtemp power-down, judged by the commands each PIC recorded and the frames
 * the daemon got.
 */
#include <chrono>
#include <functional>
#include <string>

#include "BladeFixture.h"
#include "base/CommandRunner.h"
#include "dev/can/VoltraneCpldDev.h"

namespace {

using BladeTest::Bytes;
using HalTest::thrownText;

class Cpld : public BladeTest::Fixture {
protected:
    Bytes readImage(unsigned char slot) {
        Bytes out;
        cpld.read(*dev, out, slot);
        return out;
    }
    std::string readErr(unsigned char slot) {
        return thrownText<Hal::VoltraneCpldDevErr>([&] { readImage(slot); });
    }

    // Shared across one test's steps, so its cache carries over; steps that need an empty cache
    // make a fresh device.
    Hal::VoltraneCpldDev cpld;
};

TEST_F(Cpld, ImageLayoutFollowsTheVersionAndIsServedFromTheCache) {
    struct Case {
        uint8_t version;
        std::size_t size;
        Bytes sent;
    } cases[] = {{0x24, 16, {0x40, 0x41, 0x42}}, {0x23, 10, {0x40, 0x41}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        Hal::VoltraneCpldDev fresh;
        ownPic.setCpld(image(c.version));
        ownPic.clearCommands();
        // Starting non-empty shows that the read replaces the buffer instead of appending.
        Bytes out = {9, 9};
        // Version 0x24 gives three blocks, 8 + 2 + 6 = 16 bytes; version 0x23 stops after block 1,
        // 8 + 2 = 10.
        EXPECT_EQ(int(c.size), fresh.read(*dev, out, 4));
        Bytes full = image(c.version);
        EXPECT_EQ(Bytes(full.begin(), full.begin() + long(c.size)), out);
        EXPECT_EQ(c.sent, codes(ownPic));
        ownPic.clearCommands();
        EXPECT_EQ(int(c.size), fresh.read(*dev, out, 4));
        EXPECT_TRUE(ownPic.commands().empty());
    }
}

TEST_F(Cpld, ChassisSlotCountFromVersionAndSizeBits) {
    struct Case {
        uint8_t version, size;
        uint16_t slots;
    } cases[] = {{0x11, 0x08, 8}, {0x12, 0x08, 4}, {0x12, 0x00, 8}, {0x11, 0x10, 4}, {0x24, 0x10, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version) * 256 + c.size);
        Hal::VoltraneCpldDev fresh;
        ownPic.setCpld(image(c.version, c.size));
        EXPECT_EQ(c.slots, fresh.getChassisMaxSlots(*dev));
        ownPic.clearCommands();
        // Flipping size bits after the first call changes nothing and sends nothing: the count
        // comes from the cached image.
        ownPic.setCpld(image(c.version, c.size ^ 0x18));
        EXPECT_EQ(c.slots, fresh.getChassisMaxSlots(*dev));
        EXPECT_TRUE(ownPic.commands().empty());
    }
}

TEST_F(Cpld, ChassisSlotCountRefusesAHostIdBeyondSlotEight) {
    // New ids on the daemon give a command device whose slot reads as 9, refused before any PIC
    // command.
    daemon.setIds(1, {32, kOwnPic, 15});
    Hal::MkCanPicCmdDev<1040, false, 1> slot9;
    ownPic.clearCommands();
    EXPECT_EQ("VoltraneCpldDev: Read bad slot number from Cpld (9)\n",
              thrownText<Hal::VoltraneCpldDevErr>([&] { cpld.getChassisMaxSlots(slot9); }));
    EXPECT_TRUE(ownPic.commands().empty());
}

TEST_F(Cpld, SilentPicServesTheLastGoodCopyAndCountsFailures) {
    Bytes good = readImage(1);
    ASSERT_EQ(image(0x24), good);
    cpld.clearAllCached(*dev, 0);
    ownPic.setMute(true);
    log.clear();
    EXPECT_EQ(good, readImage(1));
    // The failure lines are numbered 0 to 5 in order.
    EXPECT_EQ(std::vector<std::string>(3, "Cpld read - reverting to previously cached data"),
              log.with(Hal::LOG_LVL_DEBUG, "Cpld read "));
    auto failures = log.with(Hal::LOG_LVL_DEBUG, "Blade 0 Cpld read failures(");
    ASSERT_EQ(6u, failures.size());
    for (std::size_t i = 0; i < failures.size(); ++i) {
        EXPECT_EQ(0u, failures[i].find("Blade 0 Cpld read failures(" + std::to_string(i) + "): "));
    }
    // Entry 2 was never read: nothing to fall back on.
    EXPECT_EQ("VoltraneCpldDev: Cpld read - PIC communication failed\n", readErr(2));
    ownPic.setMute(false);
    readImage(2);
}

TEST_F(Cpld, RecoveryAfterMoreThanFiveFailuresIsLogged) {
    struct Case {
        unsigned failures;
        bool logged;
    } cases[] = {{5, false}, {6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        Hal::VoltraneCpldDev fresh;
        Bytes out;
        fresh.read(*dev, out, 1);  // a success: the count starts at 0
        // After a success the failure count starts again, and up to four tries let the read of
        // entry 2 get through.
        ownPic.failNext(c.failures, 3);
        log.clear();
        for (int tries = 0; tries < 4; ++tries) {
            try {
                fresh.read(*dev, out, 2);
                break;
            } catch (const Hal::VoltraneCpldDevErr&) {
            }
        }
        EXPECT_EQ(16u, out.size());
        auto lines = log.with(Hal::LOG_LVL_NOTICE);
        // Only more than five earlier failures give the notice: five stay quiet, six are reported
        // with their count.
        if (c.logged) {
            EXPECT_EQ(std::vector<std::string>{" Cpld read succeeded, number of prior attempts: 6"}, lines);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(Cpld, PartialClearsTakeTheSlotsBlocksInTurn) {
    readImage(3);
    readImage(5);
    // Each clear of slot 3 drops one block of its entry, in turn 0, 1, 2, then 0 again, so the
    // next read asks for just that block; entry 5 sends nothing.
    for (uint8_t code : {0x40, 0x41, 0x42, 0x40}) {
        cpld.clearAllCached(*dev, 3);
        ownPic.clearCommands();
        readImage(3);
        readImage(5);
        EXPECT_EQ(Bytes{code}, codes(ownPic));
    }
}

TEST_F(Cpld, RemoteBlockZeroGoesToThatSlotsPic) {
    HalSim::SimBladePic slot3{8};
    daemon.attachPic(1, &slot3);
    slot3.setCpld({0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x24});
    Bytes out;
    // Only block 0, 8 bytes, comes back, from the requested slot's PIC and not from this blade's
    // own.
    EXPECT_EQ(8, cpld.readRemote0(*dev, out, 2));
    EXPECT_EQ((Bytes{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}), out);
    EXPECT_EQ(Bytes{0x40}, codes(slot3));
    EXPECT_TRUE(ownPic.commands().empty());
    // Cached under entry 3, which is slot 3's own entry too.
    ownPic.clearCommands();
    EXPECT_EQ(0x31, readImage(3)[0]);
    // Block 0 is already cached, so the own PIC is asked only for blocks 1 and 2.
    EXPECT_EQ((Bytes{0x41, 0x42}), codes(ownPic));
    daemon.detachPic(1, 8);
    EXPECT_EQ("VoltraneCpldDev: Cpld remoteRead0 - PIC communication failed\n",
              thrownText<Hal::VoltraneCpldDevErr>([&] { cpld.readRemote0(*dev, out, 4); }));
}

TEST_F(Cpld, ReceivedFrameRefreshesTheCache) {
    Bytes frame = {0, 0x40, 0, 14, 0, 8, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58};
    // The frame's data starts at byte 6; blocks 0 and 1 of entry 6 are filled from it, so block 1
    // holds 0x51 0x52 as version and size.
    cpld.updateCache(*dev, frame, 6, 0, 14);
    cpld.updateCache(*dev, frame, 6, 1, 8);
    // Block 1 now names version 0x51, which has a block 2 to ask for.
    Bytes out = readImage(6);
    EXPECT_EQ((Bytes{0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x51, 0x52, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
                     0xA6}),
              out);
    EXPECT_EQ(Bytes{0x42}, codes(ownPic));
}

TEST_F(Cpld, RefusesSlotsAndFramesBeyondTheCache) {
    Bytes frame(10, 0), out;
    std::function<void()> calls[] = {
        [&] { cpld.read(*dev, out, 9); },
        [&] { cpld.readRemote0(*dev, out, 8); },
        [&] { cpld.updateCache(*dev, frame, 1, 0, 5); },
        [&] { cpld.updateCache(*dev, frame, 1, 0, 11); },
        [&] { cpld.updateCache(*dev, frame, 9, 0, 8); },
        [&] { cpld.updateCache(*dev, frame, 1, 3, 8); },
        [&] { cpld.clearAllCached(*dev, 9); },
        [&] { cpld.clearCounters(*dev, 9); },
    };
    for (auto& call : calls) {
        // Every out-of-range slot, block or length throws before any PIC command is sent.
        EXPECT_NE(std::string(), thrownText<Hal::VoltraneCpldDevErr>(call));
    }
    EXPECT_TRUE(ownPic.commands().empty());
}

TEST_F(Cpld, ClearCountersWritesBlockTwoBackWithTheCounterBitsCleared) {
    struct Case {
        uint8_t version, status;
        bool mute, ok;
        const char* line;  // the level-5 line, after its lead text
        Bytes refetched;   // what the next read asks the PIC for
    } cases[] = {
        {0x24, 0, false, true, nullptr, {0x42}},
        {0x24, 3, false, false, " cpld status: 3", {}},
        {0x23, 0, false, false, " reply len = 0", {}},
        {0x24, 0, true, false, "CanPicDev: 1.1040] Command failed.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "ok");
        Hal::VoltraneCpldDev fresh;
        Bytes regs = image(c.version);
        // Every bit of block 2's second and third bytes is set, so the cleared bits show in what
        // is written back.
        regs[11] = 0xFF;
        regs[12] = 0xFF;
        ownPic.setCpld(regs);
        ownPic.setCpldWriteStatus(c.status);
        Bytes out;
        fresh.read(*dev, out, 4);
        ownPic.setMute(c.mute);
        ownPic.clearCommands();
        log.clear();
        EXPECT_EQ(c.ok, fresh.clearCounters(*dev, 4));
        ownPic.setMute(false);
        auto lines = log.with(Hal::LOG_LVL_NOTICE, "Unable to clear cpld counters : ");
        if (c.line == nullptr) {
            EXPECT_TRUE(lines.empty());
            // On success a command with six zero data bytes goes first, then block 2 with 0xFF
            // turned into 0x3F (top two bits cleared) and 0xFC (low two bits cleared).
            EXPECT_EQ((std::vector<Bytes>{Bytes(6, 0), {0xA1, 0x3F, 0xFC, 0xA4, 0xA5, 0xA6}}), dataOf(ownPic));
        } else {
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ(0u, lines[0].find(std::string("Unable to clear cpld counters : ") + c.line)) << lines[0];
        }
        ownPic.clearCommands();
        fresh.read(*dev, out, 4);
        // A good clear drops block 2 from the cache, so the next read asks for it again; a failed
        // one leaves the cache alone.
        EXPECT_EQ(c.refetched, codes(ownPic));
    }
}

TEST_F(Cpld, OvertempPowerDownRunsEveryStepWhateverFails) {
    struct Case {
        bool answers;
        int syncStatus;
    } cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        Hal::VoltraneCpldDev fresh;
        HalSim::SimBladePic power{13};
        if (c.answers) {
            daemon.attachPic(1, &power);
        }
        // In the silent case the own PIC is muted and no power PIC is attached, so the CPLD read,
        // the mode set and the power request all fail, yet every step still runs.
        ownPic.setMute(!c.answers);
        daemon.clearReceived();
        log.clear();
        Hal::Cmd::ScopedRecordingRunner runner;
        runner.rec().setResult(c.syncStatus);
        auto slept = clock.fake().slept();
        fresh.overtempPowerDown(*dev, 4);
        daemon.detachPic(1, 13);
        ownPic.setMute(false);

        EXPECT_EQ(std::vector<std::string>{"/bin/sync"}, runner.rec().commands());
        // The fake clock sums all pauses, so only the change during this case is compared.
        EXPECT_EQ(std::chrono::seconds(1), clock.fake().slept() - slept);
        EXPECT_TRUE(log.has(Hal::LOG_LVL_EMERG, "Critical Blade 4 overheat detected!  Powering down NOW\n"));
        // The power mode bit goes out alone, not merged into the CPLD's
        // block 2: the blade is going down.
        // The daemon records a datagram once it has answered it.
        std::vector<Bytes> frames;
        // Polls until the last frame's second byte is 0x11, since the daemon records a frame only
        // after answering it.
        EXPECT_TRUE(HalTest::eventually([&] {
            frames = framesSent();
            return !frames.empty() && frames.back().size() > 1 && frames.back()[1] == 0x11;
        }));
        ASSERT_LE(2u, frames.size());
        // The second-last frame is the mode write and the last is the power request; both are
        // compared from their second byte.
        Bytes mode = frames[frames.size() - 2], request = frames.back();
        EXPECT_EQ((Bytes{0x4F, kOwnPic, 13, 0, 6, 0x02, 0, 0, 0, 0, 0}), Bytes(mode.begin() + 1, mode.end()));
        EXPECT_EQ((Bytes{0x11, 13, 13, 0, 2, 0x00, 0x02}), Bytes(request.begin() + 1, request.end()));
        bool failed = !c.answers;
        EXPECT_EQ(failed, log.has(Hal::LOG_LVL_WARNING, "overtempPowerDown: Unable to read CPLD -continue with "
                                                         "power down request =VoltraneCpldDev: Cpld read - PIC"));
        EXPECT_EQ(failed, log.has(Hal::LOG_LVL_WARNING, "overtempPowerDown: Power Mode set failed - continue with "
                                                         "power down request = CanPicDev: 1.1040] Command failed."));
        EXPECT_EQ(failed, log.has(Hal::LOG_LVL_EMERG, "overtempPowerDown: Power down request failed = "));
        EXPECT_EQ(c.syncStatus != 0,
                  log.has(Hal::LOG_LVL_WARNING, "overtempPowerDown: sync failed - continue with powerdown\n"));
        if (c.answers) {
            EXPECT_EQ(std::vector<Bytes>{(Bytes{0x00, 0x02})}, power.powerRequests());
        }
    }
}

}  // namespace
