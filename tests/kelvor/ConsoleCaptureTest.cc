// -c: a blade's serial console on a real terminal, through the simulated
// serial-console PIC.

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KelvorKit.h"
#include "StdStreamCapture.h"
#include "base/TimeSource.h"
#include "tools/kelvor/ConsoleCapture.h"

namespace {

// Raw datagram or frame bytes, compared whole with == by the checks and by without().
typedef std::vector<uint8_t> CaptureBytes;

// This blade in slot 4 (host CAN id 13) captures blade 2 (SPR node 5).
const uint8_t kCaptureHost = 13;
// Host 13 and SPR node 5 are written into every command and output frame below, and console_output
// filters on the same pair. Changing one side alone makes every frame look foreign.
const uint8_t kCaptureSpr = 5;
// The banner the capture prints once it starts. Tests wait for it before typing, and sizeof counts
// its terminating NUL.
const char kConnected[] = "[Connected to blade 2 console]  --- To exit press <ESC>(\r\n";

// Builds one command datagram to the SPR. The fixed head is kept as is, the code sits at byte 9,
// the SPR and host ids at 10 and 11, and the data length at 13, followed by the data. So
// sprCommand(0x1D, "l") is 15 bytes, and only the low eight bits of data.size() are kept.
CaptureBytes sprCommand(uint8_t code, const std::string& data) {
    CaptureBytes d = {8,           1,
                      1,           0,
                      0,           1,
                      0x04,        0x10,
                      0,           code,
                      kCaptureSpr, kCaptureHost,
                      0,           static_cast<uint8_t>(data.size())};
    for (char c : data) {
        d.push_back(static_cast<uint8_t>(c));
    }
    return d;
}

// A console output frame as on the wire.
CaptureBytes outputFrame(uint8_t src, const std::string& text, uint8_t len) {
    // len is written as given, not taken from text, so a frame can declare more data than it
    // carries. outputFrame(5, "fgh", 8) is 6 + 3 = 9 bytes but declares 8.
    CaptureBytes f = {0, 0x9E, kCaptureHost, src, 0, len};
    for (char c : text) {
        f.push_back(static_cast<uint8_t>(c));
    }
    return f;
}

// Fixture with this blade on CAN in slot 4 and a simulated blade 2 whose serial-console PIC
// answers the capture.
class KelvorCaptureTest : public HalTest::KelvorTest {
protected:
    // Runs before each test, so every test here starts with the CAN daemon for slot 4 and blade
    // 2's PIC in the chassis.
    void SetUp() override {
        canBlade(4);
        chassis().blade(2);
    }
    // Blade 2's simulated console PIC: the keys it was sent, its canned response and its fault
    // switches.
    HalSim::SimConsolePic& spr() { return chassis().blade(2).spr; }
    // The frames sent on the capture's command socket, without the
    // registration and the CAN-id query.
    std::vector<CaptureBytes> sprFrames() {
        // Waits for the daemon to take every pending datagram first. Without this, frames still in
        // flight would be missing from the list.
        EXPECT_TRUE(can().settle());
        std::vector<CaptureBytes> out;
        for (const HalSim::SimCanDatagram& d : can().received(HalSim::SimCanDaemon::kCanCmd)) {
            // Only datagrams sent from the capture's command socket are kept.
            if (d.sender == root.file(Kelvor::kSprCmdSockPath)) {
                out.push_back(d.bytes);
            }
        }
        return out;
    }
    // Takes frames by value and erases every element equal to drop, not just the first. The rest
    // keep their order.
    static std::vector<CaptureBytes> without(std::vector<CaptureBytes> frames, const CaptureBytes& drop) {
        frames.erase(std::remove(frames.begin(), frames.end(), drop), frames.end());
        return frames;
    }
};

// Keys reach the PIC one frame each and its echo shows; output packed
// several frames to a datagram, and across datagrams, comes out whole; ESC
// "(" typed at once ends the capture without sending the "(", and the run
// ends through "stty sane" with status 1.
TEST_F(KelvorCaptureTest, TypedKeysAndOutputThenExitSequence) {
    std::string listing =
        "\r\nbin   boot  dev   etc   home  lib   lib64 media mnt   opt   proc  root  run   sbin  srv\r\n"
        "sys   tmp   usr   var\r\n# ";
    spr().setResponse(listing);
    std::unique_ptr<HalTest::PtyRun> run = onPty({"-b", "2", "-c"});
    ASSERT_TRUE(run->waitFor(kConnected)) << run->output();
    // Output offset just past the banner. Later waits search from here, so the banner text cannot
    // satisfy them, and the -1 drops the NUL that sizeof counts.
    std::size_t from = run->output().find(kConnected) + sizeof kConnected - 1;
    run->type("ls");
    // The key must reach the PIC before its echo is looked for, showing it went out as a key
    // rather than only showing locally.
    EXPECT_TRUE(HalTest::eventually([&] { return spr().typed() == "ls"; }));
    EXPECT_TRUE(run->waitFor("ls", from));
    run->type("\r");
    // Enter makes the PIC answer with the listing set at the start, so the terminal shows the echo
    // followed by the whole listing.
    EXPECT_TRUE(run->waitFor("ls\r" + listing, from));

    // Frames of other blades are left out; a frame whose data lie past the
    // bytes received is not shown.
    from = run->output().size();
    // Worked size: 6 header bytes plus "abc" give 9, and the datagram's 8-byte head makes the 17
    // checked next.
    CaptureBytes one = outputFrame(kCaptureSpr, "abc", 3);
    EXPECT_EQ(17u, 8 + one.size());
    // Each push returns 1, one datagram delivered, on the unsolicited port 1041 that the capture
    // registered.
    EXPECT_EQ(1u, can().pushUnsolicited(1, 1041, one));
    // Two frames in one datagram: the one from node 6 is dropped, and "de" is shown.
    EXPECT_EQ(1u, can().pushFrames(1, 1041, {outputFrame(6, "zz", 2), outputFrame(kCaptureSpr, "de", 2)}));
    // Declares 8 bytes but carries 3, so "fgh" is withheld entirely rather than shown cut.
    EXPECT_EQ(1u, can().pushUnsolicited(1, 1041, outputFrame(kCaptureSpr, "fgh", 8)));
    EXPECT_EQ(1u, can().pushUnsolicited(1, 1041, outputFrame(kCaptureSpr, "ij", 2)));
    EXPECT_TRUE(run->waitFor("ij", from));
    // Exactly "abc", "de" and "ij" in push order: nothing from node 6 and nothing from the short
    // frame.
    EXPECT_EQ("abcdeij", run->output().substr(from));

    // ESC and "(" in one write fall in the same second, so the pair is read as the exit sequence.
    run->type("\x1b(");
    HalTest::ProgramResult r = run->finish();
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.err);
    // "stty sane" translates the line ends again.
    EXPECT_EQ(r.out.size() - 17, r.out.rfind("\r\r\n exiting...\r\r\n"));
    termios tio;
    ASSERT_TRUE(run->settings(tio));
    // ICANON and ECHO being set again show that raw mode was undone on exit.
    EXPECT_NE(0u, tio.c_lflag & ICANON);
    EXPECT_NE(0u, tio.c_lflag & ECHO);

    // The ESC reached the PIC before the "(" that completed the sequence; the "(" itself never
    // did.
    EXPECT_EQ("ls\r\x1b", spr().typed());
    // Empty 0x1D frames are removed first, so what remains is the one 0x1F start command and then
    // exactly one 0x1D frame per key, in typing order.
    std::vector<CaptureBytes> frames = without(sprFrames(), sprCommand(0x1D, ""));
    EXPECT_EQ((std::vector<CaptureBytes>{sprCommand(0x1F, ""), sprCommand(0x1D, "l"), sprCommand(0x1D, "s"),
                                         sprCommand(0x1D, "\r"), sprCommand(0x1D, "\x1b")}),
              frames);
    // Only the unsolicited socket registers, on port 1041. The command socket's sends do not count
    // as a registration.
    std::vector<HalSim::SimCanRegistration> regs = can().registrations();
    ASSERT_EQ(1u, regs.size());
    EXPECT_EQ(root.file(Kelvor::kSprUnsSockPath), regs[0].path);
    EXPECT_EQ(1041, regs[0].port);
    // Both socket files must be gone from the root once the capture has ended.
    EXPECT_FALSE(std::filesystem::exists(root.file(Kelvor::kSprCmdSockPath)));
    EXPECT_FALSE(std::filesystem::exists(root.file(Kelvor::kSprUnsSockPath)));
}

// ESC and "(" three seconds apart are two ordinary keys; the blade can end
// the capture itself.
TEST_F(KelvorCaptureTest, SlowExitSequenceIsSentAndTheBladeEndsTheCapture) {
    std::unique_ptr<HalTest::PtyRun> run = onPty({"-b", "2", "-c"});
    ASSERT_TRUE(run->waitFor(kConnected)) << run->output();
    run->type("\x1b");
    ASSERT_TRUE(HalTest::eventually([&] { return spr().typed() == "\x1b"; }));
    // The child's own clock at the moment the ESC reached the PIC; it is the base for the
    // three-second gap.
    std::chrono::nanoseconds typed = run->childNow();
    run->advanceClock(std::chrono::seconds(3));
    // Waits until the child sees the advance before typing "(". Typing earlier could put both keys
    // in one second and make them the exit pair.
    ASSERT_TRUE(HalTest::eventually([&] { return run->childNow() >= typed + std::chrono::seconds(3); }));
    run->type("(");
    EXPECT_TRUE(HalTest::eventually([&] { return spr().typed() == "\x1b("; }));
    // The PIC ends the capture from its side. The key typed next still goes out, which is why
    // spr().typed() ends in "x".
    spr().endCapture();
    run->type("x");
    EXPECT_TRUE(run->waitFor("[Disconnected from blade 2\r\n"));
    HalTest::ProgramResult r = run->finish();
    EXPECT_EQ(1, r.status) << r.transcript();
    EXPECT_EQ("\x1b(x", spr().typed()) << r.transcript();
}

// One row of a table-driven test: the name that SCOPED_TRACE shows, the fault to install on the
// daemon or the PIC, and the exact standard-error text expected.
struct StartFaultRow {
    const char* what;
    std::function<void(HalSim::SimCanDaemon&, HalSim::SimConsolePic&)> fault;
    const char* err;
};

// Five start frames, a second apart when nothing answers, then the failure.
TEST_F(KelvorCaptureTest, PicThatNeverAccepts) {
    const StartFaultRow rows[] = {
        {"silent",
         [](HalSim::SimCanDaemon& d, HalSim::SimConsolePic&) {
             HalSim::SimCanFaults f;
             f.silentRequest.insert(HalSim::SimCanDaemon::kCanCmd);
             d.setFaults(f);
         },
         "failed: Unable to capture blade 2 console\n"},
        {"refused", [](HalSim::SimCanDaemon&, HalSim::SimConsolePic& p) { p.refuseStart(true); },
         "failed: Unable to capture blade 2 console\n"},
        {"mute", [](HalSim::SimCanDaemon&, HalSim::SimConsolePic& p) { p.setMute(true); },
         "ERROR: SPR capture status:5\nERROR: SPR capture status:5\nERROR: SPR capture status:5\n"
         "ERROR: SPR capture status:5\nERROR: SPR capture status:5\n"
         "failed: Unable to capture blade 2 console\n"},
    };
    // Each row first resets the daemon faults and both PIC switches, so no row's fault leaks into
    // the next.
    for (const StartFaultRow& row : rows) {
        SCOPED_TRACE(row.what);
        can().setFaults(HalSim::SimCanFaults());
        spr().refuseStart(false);
        spr().setMute(false);
        row.fault(can(), spr());
        // Drops what the daemon already holds, so sprFrames() below counts only this row's start
        // frames.
        can().clearReceived();
        // The fake clock is scoped to one row. The ticker thread that advances it must be joined
        // before it is destroyed at the end of the iteration.
        Hal::Time::ScopedFakeSource clock;
        Hal::Time::Duration before = Hal::Time::now();
        // The start waits on the project's clock without moving it.
        std::atomic<bool> done{false};
        // Moves the fake clock 5 ms for about each real millisecond, so each one-second wait
        // between start frames passes in roughly 200 ms of real time.
        std::thread ticker([&] {
            while (!done) {
                clock.advance(std::chrono::milliseconds(5));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        int result;
        std::string err;
        {
            HalTest::StdStreamCapture captured(stderr);
            result = Kelvor::capture_console(2);
            err = captured.text();
        }
        // Stops and joins the ticker before the checks and before clock leaves scope. Joining
        // later would leave the thread using a destroyed clock.
        done = true;
        ticker.join();
        EXPECT_EQ(-1, result);
        EXPECT_EQ(row.err, err);
        // Five identical 0x1F start frames in every row, whether the PIC stays silent, refuses or
        // answers with status 5.
        EXPECT_EQ(std::vector<CaptureBytes>(5, sprCommand(0x1F, "")), sprFrames());
        if (std::string(row.what) == "silent") {
            // Only the silent row waits out every attempt, so its five unanswered waits add up to
            // at least 5 s on the fake clock.
            EXPECT_GE(Hal::Time::now() - before, std::chrono::seconds(5));
        }
    }
}

TEST_F(KelvorCaptureTest, SetupFailures) {
    const StartFaultRow rows[] = {
        {"blade 9", [](HalSim::SimCanDaemon&, HalSim::SimConsolePic&) {}, "Invalid blade: 9\n"},
        {"blade 0", [](HalSim::SimCanDaemon&, HalSim::SimConsolePic&) {}, "Invalid blade: 0\n"},
        {"registration refused",
         [](HalSim::SimCanDaemon& d, HalSim::SimConsolePic&) { d.setRegisterStatus(6); },
         "ERROR: register for 1041 unsolicited data failed, failed to register for CAN 1.1041 : morid header "
         "status:6\n"},
        {"silent daemon",
         [](HalSim::SimCanDaemon& d, HalSim::SimConsolePic&) {
             HalSim::SimCanFaults f;
             f.silent = true;
             d.setFaults(f);
         },
         "ERROR: register for 1041 unsolicited data failed, failed to register for CAN 1.1041 : morid header "
         "reply length:0\n"},
        {"ids not answered",
         [](HalSim::SimCanDaemon& d, HalSim::SimConsolePic&) {
             HalSim::SimCanFaults f;
             f.silentRequest.insert(HalSim::SimCanDaemon::kGetCanIds);
             d.setFaults(f);
         },
         "ERROR: get can ids failed (reply len=0)\n"},
        {"ids status",
         [](HalSim::SimCanDaemon& d, HalSim::SimConsolePic&) {
             HalSim::SimCanFaults f;
             f.idsStatus = 2;
             d.setFaults(f);
         },
         "ERROR: get can ids failed (status =2)\n"},
    };
    for (const StartFaultRow& row : rows) {
        SCOPED_TRACE(row.what);
        can().setFaults(HalSim::SimCanFaults());
        can().setRegisterStatus(0);
        row.fault(can(), spr());
        // The blade comes from the row name: 9 and 0 are out of range, and every other row uses
        // blade 2.
        int blade = std::string(row.what) == "blade 9" ? 9 : std::string(row.what) == "blade 0" ? 0 : 2;
        HalTest::ProgramResult r = runFunction([blade] { return Kelvor::capture_console(blade); }, true);
        // The -1 that capture_console returns in PicThatNeverAccepts shows here as exit status
        // 255. Nothing is written to standard output on any setup failure.
        EXPECT_EQ(255, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(row.err, r.err);
    }
}

// The end of standard input ends the capture with 0 instead of spinning.
TEST_F(KelvorCaptureTest, EndOfInputEndsTheCapture) {
    // Standard input holds "ab" and then ends. The capture must send both keys and return 0 rather
    // than keep polling a closed input.
    HalTest::ProgramResult r = runFunction([] { return Kelvor::capture_console(2); }, false, "ab");
    EXPECT_EQ(0, r.status);
    // The banner must be the very first output.
    EXPECT_EQ(0u, r.out.find(kConnected));
    EXPECT_TRUE(HalTest::eventually([&] { return spr().typed() == "ab"; }));
}

// The walk over one unsolicited datagram: frames at a stride of five bytes
// plus their data, only this capture's output frames, nothing past the bytes
// received or past the 105 read.
TEST(KelvorConsoleOutput, Walk) {
    // Builds one unsolicited datagram: an 8-byte head, the first frame whole, then each later
    // frame without its first byte. This gives the five-byte stride plus data.
    auto datagram = [](std::vector<CaptureBytes> frames) {
        CaptureBytes d = {8, 1, 11, 0, 0, 1, 0x04, 0x11};
        for (std::size_t i = 0; i < frames.size(); ++i) {
            d.insert(d.end(), frames[i].begin() + (i == 0 ? 0 : 1), frames[i].end());
        }
        return d;
    };
    CaptureBytes full = datagram({outputFrame(kCaptureSpr, "12345678", 8)});
    // Adds 13-byte frames while one more still fits in 105. Sizes go 22, 35, 48, 61, 74, 87, 100,
    // and 113 would not fit, so full holds 7 frames and 56 characters.
    while (full.size() + 13 <= 105) {
        CaptureBytes more = outputFrame(kCaptureSpr, "12345678", 8);
        full.insert(full.end(), more.begin() + 1, more.end());
    }
    // over adds a 7-byte "xy" frame to the 100 bytes, reaching 107. Its data lie past the 105
    // read, so the output equals full's.
    CaptureBytes over = full;
    CaptureBytes last = outputFrame(kCaptureSpr, "xy", 2);
    over.insert(over.end(), last.begin() + 1, last.end());
    struct Row {
        const char* what;
        CaptureBytes bytes;
        const char* out;
    };
    // "head cut" stops five bytes into the frame, before its length byte, so no data can be read.
    // "data past the end" shows the earlier frames still being kept when a later one is short.
    const Row rows[] = {
        {"one frame of 17 bytes", datagram({outputFrame(kCaptureSpr, "abc", 3)}), "abc"},
        {"three frames",
         datagram({outputFrame(kCaptureSpr, "ab", 2), outputFrame(kCaptureSpr, "", 0),
                   outputFrame(kCaptureSpr, "cdefghij", 8)}),
         "abcdefghij"},
        {"another blade and another host",
         datagram({outputFrame(6, "no", 2), outputFrame(kCaptureSpr, "ok", 2)}), "ok"},
        {"data past the end",
         datagram({outputFrame(kCaptureSpr, "ab", 2), outputFrame(kCaptureSpr, "cd", 3)}), "ab"},
        {"header only", datagram({}), ""},
        {"head cut", CaptureBytes{8, 1, 11, 0, 0, 1, 0x04, 0x11, 0, 0x9E, kCaptureHost, kCaptureSpr, 0}, ""},
        {"a full read", full, "12345678123456781234567812345678123456781234567812345678"},
        {"beyond the 105 read", over, "12345678123456781234567812345678123456781234567812345678"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.out,
                  Kelvor::console_output(row.bytes.data(), row.bytes.size(), kCaptureHost, kCaptureSpr));
    }
    // The same bytes read with host id 14 give nothing: frames for another host are dropped, as
    // are those from another node.
    CaptureBytes otherHost = datagram({outputFrame(kCaptureSpr, "ab", 2)});
    EXPECT_EQ("", Kelvor::console_output(otherHost.data(), otherHost.size(), kCaptureHost + 1, kCaptureSpr));
}

TEST_F(KelvorCaptureTest, ExitKey) {
    struct Step {
        int advanceSec;
        char key;
        bool exits;
    };
    // Each step advances the fake clock by advanceSec, feeds one key and expects is_exit_key's
    // answer. "(" counts only right after an ESC in the same or the next second, so ESC then "("
    // one second later exits, while two or three seconds do not.
    const Step steps[] = {
        {0, '(', false},                      // no ESC before, in this process
        {0, '\x1b', false},                   // ESC alone is a key
        {0, '(', true},                       // the same second
        {0, '\x1b', false}, {1, '(', true},   // the next second
        {0, '\x1b', false}, {2, '(', false},  // too late
        {0, '\x1b', false}, {3, '(', false},  //
        {0, '(', false},                      // "(" after "("
        {0, '\x1b', false}, {0, '\x1b', false}, {0, '(', true},
    };
    HalTest::ProgramResult r = runFunction([&steps] {
        // is_exit_key keeps the previous key and its time across calls, so the steps must run in
        // this order within one run. The clock starts at a fixed whole second.
        Hal::Time::ScopedFakeSource clock(std::chrono::seconds(1000000000));
        for (const Step& s : steps) {
            clock.advance(std::chrono::seconds(s.advanceSec));
            std::printf("%d", Kelvor::is_exit_key(static_cast<unsigned char>(s.key)) ? 1 : 0);
        }
        return 0;
    });
    std::string expected;
    for (const Step& s : steps) {
        expected += s.exits ? "1" : "0";
    }
    // The expected text has one digit per step, built from the exits column: "0010100000001".
    EXPECT_EQ(expected, r.out);
}

}  // namespace
