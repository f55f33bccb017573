/*
 * Drives the two security EEPROM accessors against the fixture's simulated chips: CryptJuskDev on
 * the host's I2C bus and CryptCanDev through the PIC over CAN. Each test sets the chip up before
 * it builds the accessor, because detection happens in the constructor. Results are judged by
 * returned values, by the recorded transfers or PIC steps, and by the fake clock's sleep taken as
 * a difference. Errors are compared through thrownText, either whole or by prefix when the text
 * ends in a source location.
 */
#include <dirent.h>

#include <chrono>
#include <functional>
#include <string>

#include "CryptFixture.h"
#include "dev/crypt/CryptCanDev.h"
#include "dev/crypt/CryptJuskDev.h"

namespace {

using CryptTest::Bytes;
using CryptTest::kZoneBytes;
using CryptTest::thrownText;
using std::chrono::milliseconds;
typedef Hal::CryptSpec S;
typedef Hal::Hw::SimI2cMsg Msg;

// Counts the entries of the process's descriptor directory, including the dot entries and the
// descriptor opendir holds. Only the difference between two calls is used, so these extras cancel.
int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) {
            ++n;
        }
        closedir(d);
    }
    return n;
}

class Crypt : public CryptTest::Fixture {
protected:
    // Tests subtract a value read after setup, so pauses taken earlier do not count.
    milliseconds slept() { return std::chrono::duration_cast<milliseconds>(clock.fake().slept()); }
    // The messages of each transfer on the host's bus, as address, flags and
    // bytes.
    std::vector<std::vector<Msg>> transfers() {
        std::vector<std::vector<Msg>> out;
        for (auto const& t : bus->trace()) {
            out.push_back(t.msgs);
        }
        return out;
    }
};

void expectMsg(const Msg& m, unsigned addr, uint16_t flags, const Bytes& data) {
    EXPECT_EQ(addr, m.addr);
    EXPECT_EQ(flags, m.flags);
    EXPECT_EQ(data, m.data);
}

// Each row's 8 id bytes go to config offset 0 of both chips. Geometry must follow the row, while
// password count, key count, key length and flags are the same for every model.
TEST_F(Crypt, EveryModelIsDetectedThroughBothAccessors) {
    for (const Hal::ChipTblRow& row : Hal::ChipTbl) {
        SCOPED_TRACE(row.name);
        onBoth([&](HalSim::SimCryptChip& c) { c.setCfg(0, Bytes(row.id, row.id + 8)); });
        Hal::CryptJuskDev host;
        Hal::CryptCanDev behind(*can, kPic);
        for (const Hal::ChipInfo* info : {&host.getInfo(), &behind.getInfo()}) {
            EXPECT_EQ(row.name, info->name);
            EXPECT_EQ(row.numZones, info->numZones);
            EXPECT_EQ(row.zonePages, info->zonePages);
            EXPECT_EQ(row.pageSize, info->pageSize);
            EXPECT_EQ(8, info->numPwds);
            EXPECT_EQ(4, info->numKeys);
            EXPECT_EQ(8, info->keyLen);
            EXPECT_EQ(0, info->flags);
        }
    }
    // With kId back, 8 pages of 128 bytes give the 1024-byte zones the other tests use.
    onBoth([](HalSim::SimCryptChip& c) { c.setCfg(0, CryptTest::kId); });
    Hal::CryptJuskDev host;
    EXPECT_EQ("AT12816C", host.getInfo().name);
    EXPECT_EQ(16, host.getInfo().numZones);
    EXPECT_EQ(8, host.getInfo().zonePages);
    EXPECT_EQ(128, host.getInfo().pageSize);
}

// A flag is set for each relevant cleared bit: fuse bit 3 gives CHIP_SEC_BLOWN, DCR bit 4
// CHIP_EIGHT_TRIALS, fuse bit 0 CHIP_FAB_BLOWN and DCR bit 7 CHIP_SUPERVSR_MODE. The first case
// shows that clearing the fuse's high nibble and the DCR's low nibble sets nothing.
TEST_F(Crypt, FlagsComeFromTheClearedFuseAndRegisterBits) {
    struct Case {
        uint8_t fuse, dcr;
        int flags;
    } cases[] = {
        {0x0F, 0xF0, 0},
        {0x00, 0x00, 0xFF},
        {0xF7, 0xEF, S::CHIP_SEC_BLOWN | S::CHIP_EIGHT_TRIALS},
        {0xFE, 0x7F, S::CHIP_FAB_BLOWN | S::CHIP_SUPERVSR_MODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fuse) + " " + std::to_string(c.dcr));
        onBoth([&](HalSim::SimCryptChip& chip) {
            chip.setFuse(c.fuse);
            chip.setCfg(S::CFG_DCR_ADDR, {c.dcr});
        });
        EXPECT_EQ(c.flags, Hal::CryptJuskDev().getInfo().flags);
        EXPECT_EQ(c.flags, Hal::CryptCanDev(*can, kPic).getInfo().flags);
    }
}

// The id differs from kId only in its last byte. The host text ends in a space with no bytes. The
// CAN text lists each byte in lowercase hex without leading zeros, each followed by a colon, and
// ends with a newline.
TEST_F(Crypt, UnknownChipIsADetectionErrorAndLeavesNothingOpen) {
    onBoth([](HalSim::SimCryptChip& c) { c.setCfg(0, {0x3B, 0xB3, 0x11, 0x00, 0x10, 0x80, 0x01, 0x29}); });
    int before = openDescriptors();
    EXPECT_EQ("Security EEPROM: unrecognized device detected ",
              thrownText<Hal::CryptDevErr>([] { Hal::CryptJuskDev d; }));
    EXPECT_EQ(before, openDescriptors());
    EXPECT_EQ("Security EEPROM: unrecognized device detected 3b:b3:11:0:10:80:1:29:\n",
              thrownText<Hal::CryptDevErr>([&] { Hal::CryptCanDev d(*can, kPic); }));
}

// A missing node, a failing function query and a mask without plain I2C each throw with the system
// error text and a location. None of them may leave a descriptor open or make a transfer.
TEST_F(Crypt, AdapterThatCannotBeQueriedOrDoesNoPlainI2cIsAnOpenError) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string system;
    } cases[] = {
        {"no node", [&] { std::remove(root.file("/dev/i2c/0").c_str()); }, "Bad file descriptor"},
        {"query fails", [&] { bus->failFuncs(EIO); }, "Input/output error"},
        {"SMBus only", [&] { bus->setFuncs(0x0EFF0000UL); }, "Operation not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        int before = openDescriptors();
        std::string text = thrownText<Hal::CryptDevErr>([] { Hal::CryptJuskDev d; });
        EXPECT_EQ(0u, text.find("Security EEPROM: open error  [" + c.system + "] at CryptJuskDev:")) << text;
        EXPECT_EQ(before, openDescriptors());
        // Undo each case's change, including recreating the removed node, so the next case fails
        // only for its own reason.
        bus->failFuncs(0);
        bus->setFuncs(Hal::Hw::SimI2cBus::kDefaultFuncs);
        root.write("/dev/i2c/0", "");
    }
    EXPECT_TRUE(bus->trace().empty());
}

TEST_F(Crypt, ChipCommandsOverI2cAreOneTransferEachAndAPause) {
    Hal::CryptJuskDev dev;
    Bytes zone(kZoneBytes);
    for (std::size_t i = 0; i < zone.size(); ++i) {
        zone[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    hostChip.setZone(2, zone);
    // Access bytes sit two per zone from CFG_AR_BASE, so zone 2 is at + 4. Password byte 0xD5
    // gives ak 3 and pw 5, as in the ZoneInfo test.
    hostChip.setCfg(S::CFG_AR_BASE + 4, {0x80, 0xD5});
    bus->clearTrace();
    auto start = slept();

    Hal::ZoneInfo zi;
    dev.selectZone(2, zi);
    EXPECT_EQ(2, hostChip.selected());
    EXPECT_EQ(2, zi.zone);
    EXPECT_EQ(3, zi.ak);
    EXPECT_EQ(5, zi.pw);
    // Selecting costs 80 ms. The read then adds 40, and the two zone writes with the system write
    // add 120 more, reaching 240.
    EXPECT_EQ(milliseconds(80), slept() - start);
    bus->clearTrace();

    Bytes got;
    // High byte 1, low byte 5 and length 3 read zone bytes 0x105 to 0x107. The header goes to 0x59
    // and the data comes back in a second message of the same transfer.
    dev.readZone(got, 1, 5, 3);
    EXPECT_EQ((Bytes{zone[0x105], zone[0x106], zone[0x107]}), got);
    auto t = transfers();
    ASSERT_EQ(1u, t.size());
    ASSERT_EQ(2u, t[0].size());
    expectMsg(t[0][0], 0x59, 0, {1, 5, 3});
    expectMsg(t[0][1], 0x59, 0x4001, got);
    EXPECT_EQ(milliseconds(120), slept() - start);
    bus->clearTrace();

    // The caller's bytes are cut or padded to the length first.
    Bytes data = {0xA1, 0xA2, 0xA3};
    // Zone writes go to 0x58. Writing 5 bytes at offset 9 changes bytes 9 to 13 and leaves bytes 8
    // and 14 as filled.
    dev.writeZone(data, 0, 9, 5);
    EXPECT_EQ((Bytes{0xA1, 0xA2, 0xA3, 0, 0}), data);
    t = transfers();
    ASSERT_EQ(1u, t.size());
    ASSERT_EQ(2u, t[0].size());
    expectMsg(t[0][0], 0x58, 0, {0, 9, 5});
    expectMsg(t[0][1], 0x58, 0x4000, {0xA1, 0xA2, 0xA3, 0, 0});
    Bytes stored = hostChip.zone(2);
    EXPECT_EQ((Bytes{zone[8], 0xA1, 0xA2, 0xA3, 0, 0, zone[14]}), Bytes(stored.begin() + 8, stored.begin() + 15));
    data = {1, 2, 3, 4, 5, 6};
    dev.writeZone(data, 0, 0, 2);
    EXPECT_EQ((Bytes{1, 2}), data);
    bus->clearTrace();

    // System writes go as one message with the missing data bytes as zeros.
    data = {0x11};
    // The single message to 0x5A is the header 0, 0x40, 3, then 0x11 and two zeros. Config 0x40
    // gets 0x11 and 0x42 gets 0.
    dev.execCmd(S::SYSTEM_WRITE, S::WRITE_CONFIG_ZONE, 0x40, data, 3);
    t = transfers();
    ASSERT_EQ(1u, t.size());
    ASSERT_EQ(1u, t[0].size());
    expectMsg(t[0][0], 0x5A, 0, {0, 0x40, 3, 0x11, 0, 0});
    EXPECT_EQ(0x11, hostChip.cfg(0x40));
    EXPECT_EQ(0, hostChip.cfg(0x42));
    EXPECT_EQ(milliseconds(240), slept() - start);
}

// Each bad argument must throw before any transfer or pause. With this chip, zones run 0 to 15, a
// read or write takes at most 128 bytes, key and auth sets run 0 to 3, and password sets run 0 to
// 7. Command 0xB1 shows as 177 in decimal. Only zone selection and zone writes add a location.
TEST_F(Crypt, BadRequestsOverI2cTouchNoBus) {
    Hal::CryptJuskDev dev;
    bus->clearTrace();
    auto start = slept();
    Bytes data(200, 0);
    Hal::ZoneInfo zi;
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string text;  // without a location when it names none
        bool located;
    } cases[] = {
        {"command 0xB1", [&] { dev.execCmd(0xB1, 0, 0, data, 1); }, "invalid parameter 177", false},
        {"zone 16", [&] { dev.selectZone(16, zi); }, "invalid parameter 16", true},
        {"zone -1", [&] { dev.selectZone(-1, zi); }, "invalid parameter -1", true},
        {"read 129", [&] { dev.readZone(data, 0, 0, 129); }, "invalid parameter 129", false},
        {"write 129", [&] { dev.writeZone(data, 0, 0, 129); }, "invalid parameter 129", true},
        {"key set 4", [&] { dev.readCrypto(4, data); }, "invalid parameter 4", false},
        {"auth set 4", [&] { dev.verifyAuth(4, data); }, "invalid parameter 4", false},
        {"password set 8", [&] { dev.verifyPwd(8, Hal::Passwd{1}, 0); }, "invalid parameter 8", false},
        {"auths set -1", [&] { dev.getAuthsLeft(-1); }, "invalid parameter -1", false},
        {"pwds set 8", [&] { dev.getPwdsLeft(8, 1); }, "invalid parameter 8", false},
        {"short read", [&] {
             Bytes few(2);
             // Asking for 3 bytes into a 2-byte buffer makes the length itself the refused
             // parameter.
             dev.execCmd(S::USER_READ, 0, 0, few, 3);
         },
         "invalid parameter 3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = thrownText<Hal::CryptDevErr>(c.call);
        std::string want = "Security EEPROM: " + c.text;
        if (c.located) {
            EXPECT_EQ(0u, text.find(want + " at CryptJuskDev:")) << text;
        } else {
            EXPECT_EQ(want, text);
        }
    }
    EXPECT_TRUE(bus->trace().empty());
    EXPECT_EQ(milliseconds(0), slept() - start);
    // Exactly a page goes.
    dev.readZone(data, 0, 0, 128);
    EXPECT_EQ(128u, data.size());
}

TEST_F(Crypt, FailedTransferPausesThenThrowsTheSystemText) {
    Hal::CryptJuskDev dev;
    auto start = slept();
    Bytes data;
    // The next transfer to 0x59 fails. The read still pauses 40 ms before it throws, and the text
    // says write error with the system's EIO text.
    bus->failTransfers(0x59, 1);
    EXPECT_EQ("Security EEPROM: write error Input/output error",
              thrownText<Hal::CryptDevErr>([&] { dev.readZone(data, 0, 0, 4); }));
    EXPECT_EQ(milliseconds(40), slept() - start);
    // An attempts counter that cannot be read costs the poll pause on top.
    hostChip.failNext(1);
    EXPECT_EQ("Security EEPROM: write error Input/output error",
              thrownText<Hal::CryptDevErr>([&] { dev.getAAC(0); }));
    // getAAC costs 140 ms here: 180 less the 40 already spent above.
    EXPECT_EQ(milliseconds(180), slept() - start);
}

// With four trials, each step sets the next bit down in both nibbles, from 0x88 for 1 up to 0xFF
// for 4. With eight trials, bits fill from the top, from 0x80 for 1 up to 0xFF for 8. Any other
// pattern throws with the counter in decimal.
TEST_F(Crypt, AttemptsCountersConvertByTheChipsTrialCount) {
    struct Case {
        bool eight;
        uint8_t counter;
        int left;  // -1: invalid
    } cases[] = {
        {false, 0x00, 0}, {false, 0x88, 1}, {false, 0xCC, 2}, {false, 0xEE, 3}, {false, 0xFF, 4},
        {false, 0xF8, -1}, {false, 0x80, -1}, {true, 0x00, 0}, {true, 0x80, 1}, {true, 0xC0, 2},
        {true, 0xE0, 3}, {true, 0xF0, 4}, {true, 0xF8, 5}, {true, 0xFC, 6}, {true, 0xFE, 7},
        {true, 0xFF, 8}, {true, 0xCC, -1}, {true, 0x01, -1},
    };
    hostChip.setCfg(S::CFG_DCR_ADDR, {0xFF});
    Hal::CryptJuskDev four;
    // four still converts for four trials after this change, so the trial count is fixed at
    // construction. DCR 0xEF clears the bit that gives CHIP_EIGHT_TRIALS.
    hostChip.setCfg(S::CFG_DCR_ADDR, {0xEF});
    Hal::CryptJuskDev eight;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.eight) + " " + std::to_string(c.counter));
        Hal::CryptJuskDev& dev = c.eight ? eight : four;
        if (c.left < 0) {
            EXPECT_EQ("Security EEPROM: invalid parameter " + std::to_string(c.counter),
                      thrownText<Hal::CryptDevErr>([&] { dev.cnvtAttempts(c.counter); }));
        } else {
            EXPECT_EQ(c.left, dev.cnvtAttempts(c.counter));
        }
    }
}

// A check passes when the counter read after the command is 0xFF. A lower counter fails it, and
// the attempts left follow that counter.
TEST_F(Crypt, VerificationsAreJudgedByTheCounterThatFollows) {
    Hal::CryptJuskDev dev;
    // Key set 1's record and counter where the system keeps them.
    hostChip.setCfg(0x64, {0xEE, 1, 2, 3, 4, 5, 6, 7});
    Bytes rec;
    dev.readCrypto(1, rec);
    EXPECT_EQ((Bytes{0xEE, 1, 2, 3, 4, 5, 6, 7}), rec);
    EXPECT_EQ(3, dev.getAuthsLeft(1));

    Bytes challenge = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    hostChip.scriptVerify(0xFF);
    EXPECT_TRUE(dev.verifyAuth(1, challenge));
    hostChip.scriptVerify(0xCC);
    EXPECT_FALSE(dev.verifyAuth(1, challenge));
    EXPECT_EQ(2, dev.getAuthsLeft(1));

    hostChip.scriptVerify(0xEE);
    // Set 2's read-password check (mode 1) leaves 0xEE and so fails. That counter is at config
    // 0xB0 + 16 + 4, while the same set's mode-0 counter stays at 4.
    EXPECT_FALSE(dev.verifyPwd(2, Hal::Passwd{0x00123456}, 1));
    EXPECT_EQ(3, dev.getPwdsLeft(2, 1));
    EXPECT_EQ(0xEE, hostChip.cfg(0xB0 + 16 + 4));
    EXPECT_EQ(4, dev.getPwdsLeft(2, 0));
    hostChip.scriptVerify(0xFF);
    EXPECT_TRUE(dev.verifyPwd(2, Hal::Passwd{0x00ABCDEF}, 0));

    // Four commands are recorded. The challenge goes whole, with the key set as p1. A password
    // sends its low three bytes, most significant first, with p1 0x12 for set 2 in mode 1 and 0x02
    // in mode 0.
    auto cmds = hostChip.commands();
    ASSERT_EQ(4u, cmds.size());
    EXPECT_EQ(0xB8, cmds[0].cmd);
    EXPECT_EQ(1, cmds[0].p1);
    EXPECT_EQ(challenge, cmds[0].data);
    EXPECT_EQ(0xBA, cmds[2].cmd);
    EXPECT_EQ(0x12, cmds[2].p1);
    EXPECT_EQ(0, cmds[2].p2);
    EXPECT_EQ((Bytes{0x12, 0x34, 0x56}), cmds[2].data);
    EXPECT_EQ(0x02, cmds[3].p1);
    EXPECT_EQ((Bytes{0xAB, 0xCD, 0xEF}), cmds[3].data);
}

// Through the PIC, each header and data byte is its own step between taking and releasing the bus
// lock. The 0x35 steps send bytes and the 0x36 steps read them, with the last read marked 0 and
// the others 1.
TEST_F(Crypt, ChipCommandsThroughThePicAreByteStepsUnderTheBusLock) {
    Hal::CryptCanDev dev(*can, kPic);
    Bytes zone(kZoneBytes);
    for (std::size_t i = 0; i < zone.size(); ++i) {
        zone[i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    picChip.setZone(4, zone);
    picChip.setCfg(S::CFG_AR_BASE + 8, {0xDF, 0x41});
    Hal::ZoneInfo zi;
    dev.selectZone(4, zi);
    EXPECT_EQ(4, picChip.selected());
    // Access 0xDF with password 0x41 gives auth for both reading and writing with key set 1, as in
    // the ZoneInfo test.
    EXPECT_EQ(S::ZONE_FREE | S::ZONE_WR_AUTH | S::ZONE_RD_AUTH, zi.flags);
    EXPECT_EQ(1, zi.ak);

    pic.clearCommands();
    Bytes got;
    dev.readZone(got, 0, 0x10, 3);
    EXPECT_EQ((Bytes{zone[0x10], zone[0x11], zone[0x12]}), got);
    const Bytes lock = {0x30, 0, 13}, release = {0x30, 1, 0}, start = {0x31, 0}, stop = {0x32, 0};
    EXPECT_EQ((std::vector<Bytes>{lock, start, {0x35, 0xB2, 0}, {0x35, 0, 0}, {0x35, 0x10, 0}, {0x35, 3, 0},
                                  {0x36, 0, 1}, {0x36, 0, 1}, {0x36, 0, 0}, stop, release}),
              picSteps());

    pic.clearCommands();
    Bytes data = {0xC1, 0xC2, 0xC3, 0xC4};
    dev.writeZone(data, 0, 0x20, 2);
    // Only 2 of the 4 bytes are sent, and unlike with the host accessor the caller's vector keeps
    // its size.
    EXPECT_EQ(4u, data.size());
    EXPECT_EQ((std::vector<Bytes>{lock, start, {0x35, 0xB0, 0}, {0x35, 0, 0}, {0x35, 0x20, 0}, {0x35, 2, 0},
                                  {0x35, 0xC1, 1}, {0x35, 0xC2, 1}, stop, release}),
              picSteps());
    Bytes stored = picChip.zone(4);
    EXPECT_EQ((Bytes{0xC1, 0xC2, zone[0x22]}), Bytes(stored.begin() + 0x20, stored.begin() + 0x23));
    EXPECT_FALSE(pic.owner().has_value());
}

// After any failure once the lock is taken, stop and release still end the steps and the lock is
// left with no owner.
TEST_F(Crypt, FailuresThroughThePicStopAndReleaseTheBus) {
    Hal::CryptCanDev dev(*can, kPic);
    const Bytes stop = {0x32, 0}, release = {0x30, 1, 0};
    Bytes data;

    pic.clearCommands();
    pic.failByteRead(2, 2);
    EXPECT_EQ("Security EEPROM: I2C can command error response Error (2) at offset:2\n",
              thrownText<Hal::CryptDevErr>([&] { dev.readZone(data, 0, 0, 5); }));
    auto steps = picSteps();
    // Lock, start, four header bytes, three reads.
    ASSERT_EQ(11u, steps.size());
    // The failed third read is still marked 1, since 5 bytes were asked for.
    EXPECT_EQ((Bytes{0x36, 0, 1}), steps[8]);
    EXPECT_EQ(stop, steps[9]);
    EXPECT_EQ(release, steps[10]);
    EXPECT_FALSE(pic.owner().has_value());

    // A write byte the chip does not take names its own index.
    pic.clearCommands();
    pic.failByteWrite(3 + 1);
    data = {1, 2, 3};
    EXPECT_EQ("Security EEPROM: I2C can command error response Error (1) at offset:1\n",
              thrownText<Hal::CryptDevErr>([&] { dev.writeCfg(data, 0x40, 3); }));
    steps = picSteps();
    ASSERT_LE(2u, steps.size());
    EXPECT_EQ(stop, steps[steps.size() - 2]);
    EXPECT_EQ(release, steps.back());
    // Offset 1 is the data byte 2, which must not reach config 0x41.
    EXPECT_NE(2, picChip.cfg(0x41));

    // Data shorter than the length is refused before anything is sent.
    pic.clearCommands();
    EXPECT_EQ("Security EEPROM: invalid parameter 4",
              thrownText<Hal::CryptDevErr>([&] { dev.writeZone(data, 0, 0, 4); }));
    EXPECT_TRUE(pic.commands().empty());

    // A refused bus lock sends neither start, stop nor release.
    pic.scriptLock(1, 0, 30);
    // Status 1 refuses the lock, and every step recorded is a lock request.
    EXPECT_EQ("Security EEPROM: I2C can bus locking failed I2C lock status:1\n",
              thrownText<Hal::CryptDevErr>([&] { dev.readZone(data, 0, 0, 1); }));
    for (const Bytes& s : picSteps()) {
        EXPECT_EQ((Bytes{0x30, 0, 13}), s);
    }

    // Bad zones and lengths go nowhere; the location names the accessor.
    pic.clearCommands();
    Hal::ZoneInfo zi;
    EXPECT_EQ(0u, thrownText<Hal::CryptDevErr>([&] { dev.selectZone(16, zi); })
                      .find("Security EEPROM: invalid parameter 16 at CryptCanDev:"));
    EXPECT_EQ("Security EEPROM: invalid parameter 129",
              thrownText<Hal::CryptDevErr>([&] { dev.readZone(data, 0, 0, 129); }));
    EXPECT_TRUE(pic.commands().empty());
}

}  // namespace
