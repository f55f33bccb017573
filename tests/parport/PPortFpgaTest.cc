/*
 * Exercises the FPGA parallel-port driver on a simulated blade. Construction scans PCI
 * configuration space through port 0xCF8 for the southbridge function, reads its I/O base, then
 * opens the port node with retries. Each transfer claims the port, steers three GPIO lines to
 * select the TRQ or PIC device, does its writes and reads, and releases the port even on failure;
 * claim and release are called with the class lock held. The simulator logs each port step as an
 * event string, and the tests compare those logs, the bytes written, queued PIC answers and a fake
 * clock against the driver's results and error texts.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Thrown.h"
#include "LogLines.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimParport.h"
#include "base/TimeSource.h"
#include "dev/pport/PPortFpga.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Hal::PPortFpga;

// I/O base given to the simulated southbridge; construction must report it back through
// getPciAddr.
unsigned int const kBase = 0xE400;

// Events of a TRQ claim when status and control allow the phase step: claim, all three GPIO lines
// at 4, mode, status and control reads, then phase.
std::vector<std::string> const kClaimTrq = {"PPCLAIM",      "gpio C0=4", "gpio CB=4",  "gpio D0=4",
                                            "PPSETMODE 16", "PPRSTATUS", "PPRCONTROL", "PPSETPHASE 5"};
// Release undoes the claim: mode back, the GPIO lines returned to 4 (CB before C0 here), then
// PPRELEASE.
std::vector<std::string> const kRelease = {"PPSETMODE 256", "gpio CB=4", "gpio C0=4", "gpio D0=4",
                                           "PPRELEASE"};

// Concatenates expected event groups in order, such as claim, transfer and release.
std::vector<std::string> join(std::vector<std::vector<std::string>> const& parts) {
    std::vector<std::string> all;
    for (auto const& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// True when s begins with prefix; a shorter s compares unequal, so the result is false.
bool startsWith(std::string const& s, std::string const& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A blade with the southbridge's system-management function on bus 2,
// device 7 and the port node as a scratch file.
class PPortFpgaTest : public ::testing::Test {
protected:
    HalTest::FixtureRoot root;
    // Records requested sleeps instead of waiting, so retry delays can be read back as durations.
    Hal::Time::ScopedFakeSource clock;
    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimParport& port = hw.sim().parport();

    // The port node exists as an empty file so that opening it can succeed under the fixture root.
    PPortFpgaTest() { root.write("/dev/parport0", ""); }

    // Adds the southbridge at bus 2, device 7, builds the driver, and clears the construction
    // events so each test sees only its own.
    std::unique_ptr<PPortFpga> blade() {
        port.addSouthbridge(2, 7, kBase);
        auto dev = std::make_unique<PPortFpga>();
        port.clearEvents();
        return dev;
    }
};

TEST_F(PPortFpgaTest, ScansBusesThenDevicesForTheSouthbridge) {
    // No southbridge has been added yet, so every slot reads 0xffffffff and the scan fails after
    // trying them all.
    std::string msg = HalTest::errorText<Hal::DevIOErr>([] { PPortFpga dev; });
    EXPECT_TRUE(
        startsWith(msg, "PPort Fpga: Open Error PCI lookup failed, expect ID=0x746b1022, got ID=0xffffffff"))
        << msg;
    std::vector<unsigned int> addresses;
    for (auto const& a : hw.sim().ports().trace()) {
        if (a.out && a.port == 0xCF8) {
            addresses.push_back(a.value);
        }
    }
    // Buses 0-5 with 32 devices each. Each address sets the enable bit, bus << 16, device << 11
    // and 0x300: bus 5, device 31 gives 0x80000000 | 0x50000 | 0xF800 | 0x300 = 0x8005FB00.
    ASSERT_EQ(6u * 32u, addresses.size());
    EXPECT_EQ(0x80000300u, addresses.front());
    EXPECT_EQ(0x80000B00u, addresses[1]);      // bus 0, device 1
    EXPECT_EQ(0x80010300u, addresses[32]);     // bus 1, device 0
    EXPECT_EQ(0x8005FB00u, addresses.back());  // bus 5, device 31

    // Found: the scan stops there and the base is bits 15-8 of offset 0x58.
    hw.sim().ports().clearTrace();
    auto dev = blade();
    EXPECT_EQ(kBase, dev->getPciAddr());
    addresses.clear();
    for (auto const& a : hw.sim().ports().trace()) {
        if (a.out && a.port == 0xCF8) {
            addresses.push_back(a.value);
        }
    }
    // Bus 2, device 7: 0x80000300 | 0x20000 | 0x3800 = 0x80023B00.
    unsigned int const at = 0x80000300u | (2u << 16) | (7u << 11);
    EXPECT_EQ((std::vector<unsigned int>{at, at | 0x41, at | 0x58}),
              std::vector<unsigned int>(addresses.end() - 3, addresses.end()));
    // Buses 0 and 1 in full (64), bus 2 devices 0-7 (8), then the two reads at 0x41 and 0x58: 74
    // addresses.
    EXPECT_EQ(2u * 32u + 7u + 3u, addresses.size());
}

TEST_F(PPortFpgaTest, ConstructionFailures) {
    // The southbridge is present from the start, so the first failure comes from the iopl refusal
    // alone.
    port.addSouthbridge(0, 3, kBase, false);
    hw.sim().ports().refuseIopl(EPERM);
    EXPECT_EQ("PPort Fpga: Open Error iopl [Operation not permitted]", HalTest::errorText<Hal::DevIOErr>([] { PPortFpga dev; }));
    // With the refusal lifted, construction now reaches the southbridge check.
    hw.sim().ports().refuseIopl(0);

    // The function is there but its I/O base is not enabled: no base to steer.
    std::string msg = HalTest::errorText<Hal::DevIOErr>([] { PPortFpga dev; });
    EXPECT_TRUE(startsWith(msg, "PPort Fpga: Open Error system-management I/O base not enabled")) << msg;
    EXPECT_EQ(std::vector<std::string>{}, port.events());  // the port is not even opened
}

TEST_F(PPortFpgaTest, OpenRetriesFiveTimesASecondApart) {
    port.addSouthbridge(2, 7, kBase);
    // Four failures and then success: one second is slept per failed attempt.
    port.failOpens(4, EBUSY);
    { PPortFpga dev; }
    EXPECT_EQ(std::chrono::seconds(4), clock.fake().slept());
    EXPECT_EQ((std::vector<std::string>{"open failed", "open failed", "open failed", "open failed", "open"}),
              port.events());

    // Five failures use up the attempts. The fake clock accumulates 4 + 5 = 9 seconds, so the last
    // failed attempt also costs a sleep.
    port.failOpens(5, EBUSY);
    EXPECT_EQ("PPort Fpga: Open Error open() [Device or resource busy]", HalTest::errorText<Hal::DevIOErr>([] { PPortFpga dev; }));
    EXPECT_EQ(std::chrono::seconds(9), clock.fake().slept());
}

TEST_F(PPortFpgaTest, TrqRegisterAddressMap) {
    auto dev = blade();
    HalTest::LogLines log;
    // Registers 8 and 2 are mapped silently; an unmapped register returns 0 and logs one error
    // line.
    EXPECT_EQ(0x7000000u, dev->trqAddrMap(8));
    EXPECT_EQ(0x2u, dev->trqAddrMap(2));
    EXPECT_TRUE(log.all().empty());
    EXPECT_EQ(0u, dev->trqAddrMap(3));
    ASSERT_EQ(1u, log.all().size());
    EXPECT_EQ(Hal::LOG_LVL_ERR, log.all()[0].level);
    EXPECT_NE(std::string::npos, log.all()[0].text.find("trqAddrMap entry not initialized for register 0x3"));
}

TEST_F(PPortFpgaTest, TrqReadModifyWrite) {
    auto dev = blade();
    port.setTrqWord(0x7000000, 0x11223344);
    // Longer than the request: only the 6 header bytes go out.
    Bytes request = {0x80, 0x01, 0x07, 0x00, 0x00, 0x00, 0xEE, 0xEE};
    // The answer's previous content is replaced, not appended to; the stored word comes back most
    // significant byte first in bytes 6-9.
    Bytes answer = {9};
    dev->readTrq(request, answer, 10);
    EXPECT_EQ((Bytes{0x00, 0x01, 0x07, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44}), answer);
    // One claim, one 6-byte write, one 10-byte read and a full release per call.
    EXPECT_EQ(join({kClaimTrq, {"write 6", "read 10"}, kRelease}), port.events());
    ASSERT_EQ(1u, port.writes().size());
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 6), port.writes()[0].second);
    EXPECT_EQ(Hal::Hw::SimParport::kTrq, port.writes()[0].first);

    port.clearEvents();
    Bytes frame = {0x00, 0x01, 0x07, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x45, 0xEE};
    // Only the first 10 of the 11 frame bytes go out; the last data byte changes the word's low
    // byte from 0x44 to 0x45.
    dev->writeTrq(frame, 10);
    EXPECT_EQ(0x11223345u, port.trqWord(0x7000000));
    EXPECT_EQ(join({kClaimTrq, {"write 10"}, kRelease}), port.events());
    // After the transfer the port is unclaimed and back in mode 256.
    EXPECT_FALSE(port.claimed());
    EXPECT_EQ(256, port.mode());
}

TEST_F(PPortFpgaTest, FailedTransfersReleaseThePort) {
    auto dev = blade();
    Bytes request = {0x80, 0x01, 0x00, 0x00, 0x00, 0x02};
    Bytes answer;
    // A 4-byte read against the 10 expected fails, yet the release still runs.
    port.limitRead(4);
    EXPECT_EQ("PPort Fpga: IO Access Error read from TRQ port [Input/output error]",
              HalTest::errorText<Hal::DevIOErr>([&] { dev->readTrq(request, answer, 10); }));
    EXPECT_EQ(join({kClaimTrq, {"write 6", "read 4"}, kRelease}), port.events());

    port.clearEvents();
    // A failed write likewise ends with a full release.
    port.failWrite(ENXIO);
    EXPECT_EQ("PPort Fpga: IO Access Error write to TRQ port [No such device or address]",
              HalTest::errorText<Hal::DevIOErr>([&] { dev->writeTrq(request, 6); }));
    EXPECT_EQ(join({kClaimTrq, {"write failed"}, kRelease}), port.events());
    EXPECT_FALSE(port.claimed());
}

TEST_F(PPortFpgaTest, ClaimSetsThePhaseOnlyWithBusyAndInitClear) {
    auto dev = blade();
    struct Case {
        unsigned char status, control;
        bool phase;
    } const cases[] = {{0x00, 0x00, true}, {0xDF, 0xFB, true}, {0x20, 0x00, false}, {0x00, 0x04, false}};
    for (Case const& c : cases) {
        port.setStatus(c.status);
        port.setControl(c.control);
        port.clearEvents();
        // claim and release are called with the class lock held; the guard lasts for one iteration
        // only.
        std::lock_guard<Hal::DevMutex> lock(PPortFpga::lock_);
        dev->claim(PPortFpga::kTrqDevice);
        std::vector<std::string> ev = port.events();
        EXPECT_EQ(c.phase, ev.back() == "PPSETPHASE 5") << int(c.status) << " " << int(c.control);
        EXPECT_EQ(Hal::Hw::SimParport::kTrq, port.selected());
        dev->release();
    }
    port.clearEvents();
    std::lock_guard<Hal::DevMutex> lock(PPortFpga::lock_);
    dev->claim(PPortFpga::kPicDevice);
    std::vector<std::string> ev = port.events();
    ASSERT_LE(4u, ev.size());
    // Selecting the PIC sets D0 and CB to 5 with C0 at 4; TRQ is selected with all three at 4.
    EXPECT_EQ((std::vector<std::string>{"PPCLAIM", "gpio C0=4", "gpio D0=5", "gpio CB=5"}),
              std::vector<std::string>(ev.begin(), ev.begin() + 4));
    EXPECT_EQ(Hal::Hw::SimParport::kPic, port.selected());
    dev->release();
    EXPECT_EQ(Hal::Hw::SimParport::kTrq, port.selected());  // all three at 4
}

TEST_F(PPortFpgaTest, FailedClaimGivesThePortBack) {
    auto dev = blade();
    struct Case {
        char const* ioctl;
        int device;
        std::string message;
        bool claimedFirst;
    } const cases[] = {
        {"PPCLAIM", 2, "ioctl(PPCLAIM) [Device or resource busy]", false},
        {"", 3, "Port device selection [Invalid argument]", true},
        {"PPSETMODE", 2, "ioctl(PPSETMODE) [Device or resource busy]", true},
        {"PPRSTATUS", 1, "ioctl(PPRSTATUS) [Device or resource busy]", true},
        {"PPRCONTROL", 2, "ioctl(PPRCONTROL) [Device or resource busy]", true},
        {"PPSETPHASE", 2, "ioctl(PPSETPHASE) [Device or resource busy]", true},
    };
    // Only a failed PPCLAIM ends without PPRELEASE; every later failure gives the claimed port
    // back. The empty ioctl name injects nothing, so in that case the device number alone triggers
    // EINVAL.
    for (Case const& c : cases) {
        port.failIoctl(c.ioctl, EBUSY);
        port.clearEvents();
        std::lock_guard<Hal::DevMutex> lock(PPortFpga::lock_);
        EXPECT_EQ("PPort Fpga: IO Access Error " + c.message, HalTest::errorText<Hal::DevIOErr>([&] { dev->claim(c.device); }));
        EXPECT_FALSE(port.claimed()) << c.message;
        EXPECT_EQ(c.claimedFirst, port.events().back() == "PPRELEASE") << c.message;
        // Clears the injected failure before the next case.
        port.failIoctl(c.ioctl, 0);
    }
    // A transfer whose claim failed does not release again.
    port.failIoctl("PPCLAIM", EBUSY);
    port.clearEvents();
    Bytes b(6);
    EXPECT_NE("no error", HalTest::errorText<Hal::DevIOErr>([&] { dev->writeTrq(b, 6); }));
    // The failed claim is the transfer's only event: no mode change, GPIO step or release follows.
    EXPECT_EQ(std::vector<std::string>{"PPCLAIM failed"}, port.events());
}

TEST_F(PPortFpgaTest, ReleaseTakesEveryStepWhenOneFails) {
    auto dev = blade();
    std::lock_guard<Hal::DevMutex> lock(PPortFpga::lock_);
    dev->claim(PPortFpga::kPicDevice);
    // The claim has already succeeded; the failure hits only the release's PPSETMODE.
    port.failIoctl("PPSETMODE", EIO);
    port.clearEvents();
    EXPECT_EQ("PPort Fpga: IO Access Error ioctl(PPSETMODE) [Input/output error]",
              HalTest::errorText<Hal::DevIOErr>([&] { dev->release(); }));
    // The error is raised only after the remaining GPIO steps and PPRELEASE have all run.
    EXPECT_EQ(
        (std::vector<std::string>{"PPSETMODE failed", "gpio CB=4", "gpio C0=4", "gpio D0=4", "PPRELEASE"}),
        port.events());
    EXPECT_FALSE(port.claimed());
}

TEST_F(PPortFpgaTest, LengthsBeyondTheVectorAreRefusedBeforeAnyIo) {
    auto dev = blade();
    Bytes six(6), four(4), ten(10), none, answer;
    // Each call carries a length or command the driver refuses, such as a negative length, a
    // length past its vector (six bytes asked to write seven), an empty vector, or a command whose
    // length byte 9 exceeds its three bytes.
    std::function<void()> const calls[] = {
        [&] { dev->writeTrq(six, 7); },
        [&] { dev->writeTrq(six, -1); },
        [&] { dev->readTrq(four, answer, 10); },
        [&] { dev->readTrq(six, answer, -1); },
        [&] { dev->writePP(four, 5); },
        [&] { dev->readPP(answer, -2); },
        [&] { dev->writePic(ten, 4, 7); },
        [&] { dev->writePic(ten, -1, 2); },
        [&] { dev->writePic(none, 0, 0); },
        [&] {
            dev->readPic(Bytes{0x10, 0x09, 0x00}, answer, 3, 0);
        },
        [&] { dev->readPic(Bytes{0x10}, answer, 3, 0); },
        [&] {
            dev->readPic(Bytes{0x10, 0x02}, answer, 2, 0);
        },
    };
    int i = 0;
    for (auto const& call : calls) {
        std::string msg = HalTest::errorText<Hal::DevIOErr>(call);
        EXPECT_TRUE(startsWith(msg, "PPort Fpga: IO Access Error ")) << i << ": " << msg;
        EXPECT_NE(std::string::npos, msg.find("[Invalid argument]")) << i << ": " << msg;
        ++i;
    }
    // No event at all: validation comes before the claim, and answer stays empty.
    EXPECT_EQ(std::vector<std::string>{}, port.events());
    EXPECT_TRUE(answer.empty());
}

TEST_F(PPortFpgaTest, WritePicSendsDataInAcknowledgedPieces) {
    auto dev = blade();
    Bytes bytes = {0x21, 0x04, 0x00, 0x01};
    // 600 data bytes, each value i * 7 truncated to a byte.
    for (int i = 0; i < 600; ++i) {
        bytes.push_back(static_cast<unsigned char>(i * 7));
    }
    dev->writePic(bytes, 4, 600);
    std::vector<std::string> ev = port.events();
    // Skips the 8 claim events and the 5 release events. The 4-byte command goes first with a
    // 3-byte acknowledgement, then the data in pieces of at most 256, each acknowledged: 600 = 256
    // + 256 + 88.
    std::vector<std::string> transfer(ev.begin() + 8, ev.end() - 5);
    EXPECT_EQ((std::vector<std::string>{"write 4", "read 3", "write 256", "read 3", "write 256", "read 3",
                                        "write 88", "read 3"}),
              transfer);
    Bytes sent;
    for (auto const& w : port.writes()) {
        EXPECT_EQ(Hal::Hw::SimParport::kPic, w.first);
        sent.insert(sent.end(), w.second.begin(), w.second.end());
    }
    // The pieces joined together reproduce the whole buffer, and every write went to the PIC
    // device.
    EXPECT_EQ(bytes, sent);

    // No data: the command and its answer only.
    port.clearEvents();
    // With zero data bytes only the 4-byte command is written.
    dev->writePic(bytes, 4, 0);
    EXPECT_EQ(1u, port.writes().size());
}

TEST_F(PPortFpgaTest, WritePicAnswerFaults) {
    auto dev = blade();
    // writePic(bytes, 2, 3) sends the 2-byte command and waits for its acknowledgement, then sends
    // one 3-byte piece and waits for that acknowledgement.
    Bytes bytes = {0x05, 0x02, 0xA0, 0xA1, 0xA2};
    std::string const head = "PPort Fpga: IO Access Error FPGA PIC write error for command 0x5";
    struct Case {
        std::vector<Bytes> answers;
        std::string detail;  // after the head
    } const cases[] = {
        {{{0x05, 3, 13, 3}}, ":FPGA error: BUSY low"},
        {{{0x05, 3, 7, 1}}, ":Bitstream not loaded: unknown bitstream file"},  // no detail byte read
        {{{0x05, 3, 13}}, ":unknow FPGA error"},
        {{{0x05, 3, 24}}, ":Unknown error"},
        {{{0x05, 3}}, ": response header too short 0x2"},
        {{{0x05, 3, 1}, {0x05, 3, 12, 0}}, ":FPGA not configured"},
        {{{0x05, 3, 1}, {0x05, 3, 12}}, ":unknown FPGA error"},
        {{{0x05, 3, 1}, {0x05, 3, 21}}, ":Bad length"},
        {{{0x05, 3, 1}, {0x77}}, ": response header too short 0x1"},
        {{{0x05, 3, 1}, {0x09, 3, 1}}, ""},  // piece answers are not matched to the command
    };
    // Each answer is {command, length, status, detail}, and status 1 passes. A single queued
    // answer fails the command's acknowledgement; two answers pass it and fail the piece's. A
    // status-13 answer without its detail byte gives different text in the two places.
    for (Case const& c : cases) {
        for (Bytes const& a : c.answers) {
            port.queuePicAnswer(a);
        }
        std::string msg = HalTest::errorText<Hal::DevIOErr>([&] { dev->writePic(bytes, 2, 3); });
        if (c.detail.empty()) {
            EXPECT_EQ("no error", msg);
        } else {
            EXPECT_EQ(head + c.detail + " [Input/output error]", msg);
        }
        // Every outcome, error or not, leaves the port released.
        EXPECT_FALSE(port.claimed());
    }

    // A wrong command byte in the acknowledgement gets its own message naming the byte received.
    port.queuePicAnswer({0x06, 3, 1});
    EXPECT_EQ(
        "PPort Fpga: IO Access Error FPGA PIC write error command 0x5: unexpected reponse (0x6) "
        "[Input/output error]",
        HalTest::errorText<Hal::DevIOErr>([&] { dev->writePic(bytes, 2, 3); }));

    // A failed read counts as zero bytes, and the errno text is appended to the header message.
    port.failRead(EIO);
    EXPECT_EQ(head + ": response header too short 0x0(read error: Input/output error) [Input/output error]",
              HalTest::errorText<Hal::DevIOErr>([&] { dev->writePic(bytes, 2, 3); }));
    port.failRead(0);
    // Writes are cut to 2 bytes. With a 2-byte command the command gets through and the 3-byte
    // piece fails; with a 3-byte command the command itself fails, with a different message.
    port.limitWrite(2);
    EXPECT_EQ(head + ": write failed [Input/output error]", HalTest::errorText<Hal::DevIOErr>([&] { dev->writePic(bytes, 2, 3); }));
    EXPECT_EQ(head + ": failed to write command [Input/output error]",
              HalTest::errorText<Hal::DevIOErr>([&] { dev->writePic(bytes, 3, 2); }));
}

TEST_F(PPortFpgaTest, ReadPic) {
    auto dev = blade();
    Bytes command = {0x31, 0x02, 0xFF};
    // The length byte 5 covers the 3-byte header plus two bytes; three more bytes follow, matching
    // the last argument of readPic.
    port.queuePicAnswer({0x31, 5, 1, 0xD1, 0xD2, 0xE1, 0xE2, 0xE3});
    Bytes answer = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The prior 11 bytes are replaced by the 8-byte answer.
    dev->readPic(command, answer, 5, 3);
    EXPECT_EQ((Bytes{0x31, 5, 1, 0xD1, 0xD2, 0xE1, 0xE2, 0xE3}), answer);
    ASSERT_EQ(1u, port.writes().size());
    EXPECT_EQ((Bytes{0x31, 0x02}), port.writes()[0].second);  // command[1] bytes

    std::string const head = "PPort Fpga: IO Access Error FPGA PIC read error for command 0x31";
    struct Case {
        Bytes answer;
        std::string detail;
    } const cases[] = {
        {{0x30, 5, 1}, ": incorrect reponse (0x30)"},
        {{0x31, 3, 1}, ":(expected response length 0x5 received 0x3)No error"},
        {{0x31, 5, 13, 5}, ":FPGA error: DONE low"},
        {{0x31, 5, 13}, ":Unknown FPGA error"},
        {{0x31, 5, 1, 0xD1}, ": expected 0x2 received 0x1"},
        {{0x31, 5, 1, 0xD1, 0xD2, 0xE1}, ": expected 0x3 received 0x1"},
        {{0x31}, ": response header too short 0x1"},
    };
    // The cases follow the order of the checks: command byte, length byte against 5, status with
    // its detail byte, then the two data parts, each reporting how many of its bytes arrived.
    for (Case const& c : cases) {
        port.queuePicAnswer(c.answer);
        EXPECT_EQ(head + c.detail + " [Input/output error]",
                  HalTest::errorText<Hal::DevIOErr>([&] { dev->readPic(command, answer, 5, 3); }));
        EXPECT_FALSE(port.claimed());
    }
}

TEST_F(PPortFpgaTest, RawPicTransfers) {
    auto dev = blade();
    // A command in one transfer, its answer read in the next.
    Bytes out = {0x40, 0x02, 0x99};
    // Only the first two of out's three bytes are written.
    dev->writePP(out, 2);
    EXPECT_EQ((Bytes{0x40, 0x02}), port.writes().back().second);
    Bytes in = {7};
    // A zero length empties in.
    dev->readPP(in, 0);
    EXPECT_TRUE(in.empty());
    dev->readPP(in, 3);
    // With nothing queued, the simulator answers the last command as {0x40, 3, 1}.
    EXPECT_EQ((Bytes{0x40, 3, 1}), in);

    // A queued 2-byte answer falls short of the 4 bytes asked for.
    port.queuePicAnswer({0x40, 3});
    dev->writePP(out, 3);
    EXPECT_EQ(
        "PPort Fpga: IO Access Error read response for write command, expect 4, got 2 [Input/output error]",
        HalTest::errorText<Hal::DevIOErr>([&] { dev->readPP(in, 4); }));
    // Here the errno text carries its number, (5), unlike the PIC write message.
    port.failRead(EIO);
    EXPECT_EQ(
        "PPort Fpga: IO Access Error read response for write command, expect 4, got 0(read error: "
        "Input/output error(5)) [Input/output error]",
        HalTest::errorText<Hal::DevIOErr>([&] { dev->readPP(in, 4); }));
    port.failRead(0);
    // A 1-byte write limit cuts the 2-byte command short.
    port.limitWrite(1);
    EXPECT_EQ("PPort Fpga: IO Access Error write failed to FPGA PIC port [Input/output error]",
              HalTest::errorText<Hal::DevIOErr>([&] { dev->writePP(out, 2); }));
    // Raw transfers also leave the port released after each call, failures included.
    EXPECT_FALSE(port.claimed());
}

TEST_F(PPortFpgaTest, ErrorMessages) {
    auto dev = blade();
    struct Case {
        unsigned char status, detail;
        char const* text;
    } const cases[] = {
        {0, 0, "Unknown error"},
        {1, 9, "No error"},
        {6, 0, "Flash slot mismatch"},
        {7, 1, "Bitstream not loaded: QBRX bitstream file"},
        {7, 2, "Bitstream not loaded: TRQ bitstream file"},
        {7, 0, "Bitstream not loaded: unknown bitstream file"},
        {12, 4, "FPGA not configured"},
        {13, 1, "FPGA error: INIT_B high"},
        {13, 8, "FPGA error: FPGA is not responding"},
        {13, 0, "FPGA error: unknown"},
        {13, 9, "FPGA error: unknown"},
        {23, 0, "I2C write failed"},
        {24, 0, "Unknown error"},
        {255, 0, "Unknown error"},
    };
    // Only statuses 7 and 13 look at the detail byte. A detail with no entry, such as 13 with 9,
    // falls back to "unknown", and statuses outside the table (0, 24, 255) give "Unknown error".
    for (Case const& c : cases) {
        EXPECT_EQ(c.text, dev->errorMsg(c.status, c.detail)) << int(c.status) << " " << int(c.detail);
    }
}

}  // namespace
