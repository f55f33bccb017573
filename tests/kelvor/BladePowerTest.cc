// Blade power and reset, over CAN and through the LOP.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "KelvorKit.h"
#include "base/TimeSource.h"
#include "tools/kelvor/BladePower.h"

namespace {

// Checks blade power and reset as sent through the CAN daemon and through the LOP daemon. Helpers
// rebuild the expected datagrams byte by byte, and fixture filters keep only what one client
// socket path sent. A power request over CAN is a fixed sequence of three commands to the blade's
// PIC and console PIC, and the tests pin both the bytes and that a failing step stops the rest.
// The failure tests check the exact error lines and that a return of -1 shows as exit status 255.
// The last test checks which daemon is used when both, or neither, are installed.
typedef std::vector<uint8_t> PowerBytes;

// A CAN command datagram as the power and reset commands send it.
PowerBytes canCommand(uint8_t code, uint8_t node, const PowerBytes& data) {
    // The command code goes at index 9 (the byte CanFailures reads back), the node at index 10 and
    // the data length at index 13, with the data appended after it; for example canCommand(0x11,
    // 9, {1, 2}) is 16 bytes ending 2, 1, 2.
    PowerBytes d = {8, 1, 1, 0, 0, 1, 0x04, 0x10, 0, code, node, 0, 0, static_cast<uint8_t>(data.size())};
    for (uint8_t b : data) {
        d.push_back(b);
    }
    return d;
}

// A LOP set datagram of one data byte.
PowerBytes lopSet(uint16_t obj, uint8_t slotField, uint8_t value) {
    // The object number is split low byte first into indexes 9 and 10, so lopSet(0x81, 1, 0) puts
    // 0x81 then 0 there; the slot field is index 12 and the value is the last of 19 bytes. In the
    // shown tests blade 1 gives slot field 0 and blade 2 gives 1.
    return {
        8, 1,         1, 0, 0, 0, 0x04, 0x10, 2, static_cast<uint8_t>(obj), static_cast<uint8_t>(obj >> 8),
        0, slotField, 0, 1, 0, 0, 0,    value};
}

class KelvorPowerTest : public HalTest::KelvorTest {
protected:
    // What the CAN daemon got from the client path `path`.
    std::vector<PowerBytes> canFrom(const char* path) {
        // Settling first lets datagrams still in flight be recorded before the list is read; a
        // failed settle is reported, but the list is still returned.
        EXPECT_TRUE(can().settle());
        std::vector<PowerBytes> out;
        for (const HalSim::SimCanDatagram& d : can().received()) {
            // Only the named client socket's datagrams are kept, so the power and reset paths can
            // be told apart even when both ran.
            if (d.sender == root.file(path)) {
                out.push_back(d.bytes);
            }
        }
        return out;
    }
    // Same filter for the LOP daemon, without a settle step; nothing is cleared, so later calls
    // still see earlier datagrams from the same path.
    std::vector<PowerBytes> lopFrom(const char* path) {
        std::vector<PowerBytes> out;
        for (const HalSim::SimLopDatagram& d : lop().received()) {
            if (d.sender == root.file(path)) {
                out.push_back(d.bytes);
            }
        }
        return out;
    }
};

TEST_F(KelvorPowerTest, PowerOnOverCanReadsSetsBitOneAndSwitches) {
    canBlade(4);
    struct Row {
        uint8_t firstBitsByte;
        uint8_t written;
    };
    // Each row is the first CPLD byte read and the byte expected back: bit 1 (0x02) is ORed in and
    // the other bits kept. So 0x00 gives 0x02, 0xF0 gives 0xF2, and 0x03, which already has the
    // bit, is written unchanged.
    const Row rows[] = {{0x00, 0x02}, {0x03, 0x03}, {0xF0, 0xF2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.firstBitsByte));
        // Cleared for each row, so each iteration compares only its own three datagrams.
        can().clearReceived();
        // Only the first byte varies; the other five must come back untouched in the write.
        PowerBytes bits = {row.firstBitsByte, 0x11, 0x22, 0x33, 0x44, 0x55};
        chassis().blade(3).pic.setCpldBits(bits);
        HalTest::ProgramResult r = entry({"-b", "3", "-p", "1"}, true);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ("", r.err);
        PowerBytes written = bits;
        written[0] = row.written;
        // A read carrying six zero bytes to node 8, a write of the modified bits to node 8, then
        // power-on data {1, 2} to node 9, in this order.
        EXPECT_EQ((std::vector<PowerBytes>{canCommand(0x42, 8, PowerBytes(6, 0)),
                                           canCommand(0x4F, 8, written), canCommand(0x11, 9, {1, 2})}),
                  canFrom(Kelvor::kPowerSockPath));
        // The simulated PIC must end up holding what was written, not merely have received it.
        EXPECT_EQ(written, chassis().blade(3).pic.cpldBits());
        // The power client socket file is gone once the command returns.
        EXPECT_FALSE(std::filesystem::exists(root.file(Kelvor::kPowerSockPath)));
    }
}

// The power control goes out a second after the CPLD bits were cleared (on
// the project's clock, which the simulated PIC logs with).
TEST_F(KelvorPowerTest, PowerControlWaitsASecond) {
    canBlade(4);
    chassis().blade(2);
    // The fake source is in scope before the first reading, so both the start time and the PIC's
    // log time come from it.
    Hal::Time::ScopedFakeSource clock;
    Hal::Time::Duration before = Hal::Time::now();
    EXPECT_EQ(0, Kelvor::power_blade(2, 0));
    std::vector<HalSim::SimBladePic::Logged> log = chassis().blade(2).spr.powerLog();
    ASSERT_EQ(1u, log.size());
    // A power-off carries 0 where the power-on in the first test carries 1.
    EXPECT_EQ((PowerBytes{0, 2}), log[0].data);
    // Only a lower bound is checked: at least one second between the start and the logged power
    // control.
    EXPECT_GE(log[0].at - before, std::chrono::seconds(1));
}

// A power cycle as the demonstration's chassis log tells it, step by step.
TEST_F(KelvorPowerTest, TheChassisTellsAPowerCycleInPlainWords) {
    canBlade(4);
    chassis().blade(3);
    // Power off, then on, for the same blade; both runs send from the same socket path, so all six
    // datagrams land in one filtered list.
    EXPECT_EQ(0, entry({"-b", "3", "-p", "0"}, true).status);
    EXPECT_EQ(0, entry({"-b", "3", "-p", "1"}, true).status);
    EXPECT_TRUE(can().settle());
    std::vector<std::string> told;
    for (const HalSim::SimCanDatagram& d : can().received()) {
        if (d.sender == root.file(Kelvor::kPowerSockPath)) {
            // describe turns each datagram into the chassis log's wording, so a change of order,
            // node or payload shows up in readable terms.
            told.push_back(chassis().describe(d));
        }
    }
    const std::string pic = "blade 3 PIC (bus 1, node 8): ";
    const std::string console = "blade 3 console PIC (bus 1, node 9): ";
    EXPECT_EQ((std::vector<std::string>{
                  pic + "read the CPLD bits", pic + "write the CPLD bits 02 00 00 00 00 00",
                  console + "power the blade off", pic + "read the CPLD bits",
                  pic + "write the CPLD bits 02 00 00 00 00 00", console + "power the blade on"}),
              told);
}

TEST_F(KelvorPowerTest, ResetOverCan) {
    canBlade(4);
    chassis().blade(8);
    HalTest::ProgramResult r = entry({"-b", "8", "-r"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out + r.err);
    // Blade 8's reset is one command, 0x03 with data {2}, to node 0x1D, sent from the reset socket
    // path rather than the power one.
    EXPECT_EQ(std::vector<PowerBytes>{canCommand(0x03, 0x1D, {2})}, canFrom(Kelvor::kResetSockPath));
    ASSERT_EQ(1u, chassis().blade(8).spr.resetLog().size());
    EXPECT_EQ(PowerBytes{2}, chassis().blade(8).spr.resetLog()[0].data);
}

// One failure case. fault gets the fixture, daemon and chassis, so it can set daemon faults or
// change the simulated PIC. power picks power_blade(3, 1) over reset_blade(3), err is the whole
// expected stderr, and codesSent is the command code of each datagram sent, which shows where the
// sequence stopped.
struct CanFaultRow {
    const char* what;
    std::function<void(HalTest::KelvorTest&, HalSim::SimCanDaemon&, HalSim::SimChassisCan&)> fault;
    bool power;  // else the reset of blade 3
    const char* err;
    std::vector<uint8_t> codesSent;  // on the command's client path
};

// Every failure is one line (the CAN step's, then the power sequence's on
// a line of its own) and -1; a failing step ends the sequence.
TEST_F(KelvorPowerTest, CanFailures) {
    typedef HalSim::SimCanDaemon Daemon;
    typedef HalSim::SimChassisCan Chassis;
    // Wraps a setter of SimCanFaults into a row's fault; it starts from default faults, so only
    // the fields the setter touches differ.
    auto faults = [](std::function<void(HalSim::SimCanFaults&)> set) {
        return [set](HalTest::KelvorTest&, Daemon& d, Chassis&) {
            HalSim::SimCanFaults f;
            set(f);
            d.setFaults(f);
        };
    };
    // Reading the rows: a reply cut to 7 bytes, or no reply at all, is reported by its length; 8
    // or 12 bytes give a frame error, and 16 on the power read give a packet length error. A
    // remote error prints in decimal on the reset path and in hex on the power path, as with the
    // echoed 0xAB or the CPLD byte 0x05 under a PIC error.
    const CanFaultRow rows[] = {
        {"12-byte reply",
         faults([](HalSim::SimCanFaults& f) { f.cutTo = 12; }),
         false,
         "failed: CAN packet frame error\n",
         {0x03}},
        {"8-byte reply",
         faults([](HalSim::SimCanFaults& f) { f.cutTo = 8; }),
         false,
         "failed: CAN packet frame error\n",
         {0x03}},
        {"7-byte reply",
         faults([](HalSim::SimCanFaults& f) { f.cutTo = 7; }),
         false,
         "failed: CAN reply length:7\n",
         {0x03}},
        {"silence",
         faults([](HalSim::SimCanFaults& f) { f.silent = true; }),
         false,
         "failed: CAN reply length:0\n",
         {0x03}},
        {"daemon status",
         faults([](HalSim::SimCanFaults& f) { f.statusFor[0x03] = 7; }),
         false,
         "failed: CAN status:7\n",
         {0x03}},
        {"other command echoed, decimal",
         faults([](HalSim::SimCanFaults& f) { f.otherCommand = true; }),
         false,
         "failed: remote CAN error: 0\n",
         {0x03}},
        {"data length past the data",
         faults([](HalSim::SimCanFaults& f) { f.cutTo = 16; }),
         true,
         "failed: CAN packet length error\nfailed: Unable to get CPLD bits 127-80\r\n",
         {0x42}},
        {"other command echoed, hex",
         [](HalTest::KelvorTest&, Daemon& d, Chassis& c) {
             c.blade(3).pic.setCpldBits({0xAB});
             HalSim::SimCanFaults f;
             f.otherCommand = true;
             d.setFaults(f);
         },
         true,
         "failed: remote CAN error: 0xab\nfailed: Unable to get CPLD bits 127-80\r\n",
         {0x42}},
        {"error nibble",
         [](HalTest::KelvorTest&, Daemon&, Chassis& c) {
             c.blade(3).pic.setCpldBits({0x05});
             c.blade(3).pic.setError(2);
         },
         true,
         "failed: remote CAN error: 0x5\nfailed: Unable to get CPLD bits 127-80\r\n",
         {0x42}},
        {"clear refused",
         faults([](HalSim::SimCanFaults& f) { f.statusFor[0x4F] = 5; }),
         true,
         "failed: CAN status:5\nfailed: Unable to clear CPLD bits\r\n",
         {0x42, 0x4F}},
        {"power node mute",
         [](HalTest::KelvorTest&, Daemon&, Chassis& c) { c.blade(3).spr.setMute(true); },
         true,
         "failed: CAN status:5\nfailed: Unable to control the power of the blade\r\n",
         {0x42, 0x4F, 0x11}},
    };
    canBlade(4);
    for (const CanFaultRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Faults, PIC error and console mute are reset before each row's fault is applied, so no
        // row inherits the previous one's.
        can().setFaults(HalSim::SimCanFaults());
        chassis().blade(3).pic.setError(0);
        chassis().blade(3).spr.setMute(false);
        row.fault(*this, can(), chassis());
        can().clearReceived();
        HalTest::ProgramResult r = runFunction(
            [&row] { return row.power ? Kelvor::power_blade(3, 1) : Kelvor::reset_blade(3); }, true);
        EXPECT_EQ(255, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(row.err, r.err);
        std::vector<uint8_t> codes;
        for (const PowerBytes& d : canFrom(row.power ? Kelvor::kPowerSockPath : Kelvor::kResetSockPath)) {
            // The command code sits at index 9; a datagram too short to have one is recorded as 0.
            codes.push_back(d.size() > 9 ? d[9] : 0);
        }
        EXPECT_EQ(row.codesSent, codes);
    }
}

TEST_F(KelvorPowerTest, LopPowerAndReset) {
    lopBlade(2);
    lopBlades();
    HalTest::ProgramResult r = entry({"-b", "1", "-r"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out + r.err);
    // Reset of blade 1 is a set of object 0x72 with value 1, sent from the reset socket.
    EXPECT_EQ(std::vector<PowerBytes>{lopSet(0x72, 0, 1)}, lopFrom(Kelvor::kResetSockPath));

    r = entry({"-p", "0", "-b", "2"});
    EXPECT_EQ(0, r.status);
    // Power-off of blade 2 sets object 0x81 with value 0 and slot field 1, sent from the power
    // socket; the path filter keeps the earlier reset datagram out.
    EXPECT_EQ(std::vector<PowerBytes>{lopSet(0x81, 1, 0)}, lopFrom(Kelvor::kPowerSockPath));
    // Both the reset and the power-off reach the simulated blades, in that order; the second set
    // is the power object with data 0.
    ASSERT_EQ(2u, lopBlades().sets().size());
    EXPECT_EQ(HalSim::SimLopBlades::kPower, lopBlades().sets()[1].obj);
    EXPECT_EQ(PowerBytes{0}, lopBlades().sets()[1].data);
}

TEST_F(KelvorPowerTest, LopFailures) {
    lopBlade(2);
    // The first arguments 1 and 3 go with blades 2 and 4 in the rows below; the last argument is
    // the status the failing object answers with.
    lopBlades().failObject(1, HalSim::SimLopBlades::kPower, 5);
    lopBlades().failObject(3, HalSim::SimLopBlades::kReset, 2);
    struct Row {
        std::vector<std::string> args;
        const char* err;
    };
    // Power off and power on fail on the same object with the same status and differ only in
    // wording.
    const Row rows[] = {
        {{"-b", "2", "-p", "0"}, "unable to power off blade 2 (status:5)\n"},
        {{"-b", "2", "-p", "1"}, "unable to power on blade 2 (status:5)\n"},
        {{"-b", "4", "-r"}, "unable to reset blade 4 (status:2)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.err);
        HalTest::ProgramResult r = entry(row.args);
        EXPECT_EQ(255, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(row.err, r.err);
    }
    // A LOP that never answers: named with its socket in the error form.
    HalSim::SimLopFaults silent;
    // Silence is set only after the rows, so it cannot affect them.
    silent.silent = true;
    lop().setFaults(silent);
    HalTest::ProgramResult r = runFunction([] { return Kelvor::reset_blade(3); }, true);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(
        "unable to reset blade 3 (err: no answer from the lights-out-processor daemon at "
        "$ROOT/var/run/trelldsvr}\n",
        r.err);
    r = runFunction([] { return Kelvor::power_blade(3, 1); }, true);
    EXPECT_EQ(
        "unable to power on blade 3 (err:no answer from the lights-out-processor daemon at "
        "$ROOT/var/run/trelldsvr)\n",
        r.err);
}

// With both daemons the CAN flavour is used; with neither, -1 and nothing
// printed.
TEST_F(KelvorPowerTest, FlavourByInstalledDaemon) {
    // With no daemon installed both calls return -1, and their sum of -2 shows as status 254;
    // neither call prints anything.
    HalTest::ProgramResult r = runFunction([] { return Kelvor::power_blade(1, 1) + Kelvor::reset_blade(1); });
    EXPECT_EQ(254, r.status);
    EXPECT_EQ("", r.out + r.err);

    canBlade(4);
    installTrelld();
    chassis().blade(1);
    r = runFunction([] { return Kelvor::reset_blade(1); });
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(1u, chassis().blade(1).spr.resetLog().size());
}

}  // namespace
