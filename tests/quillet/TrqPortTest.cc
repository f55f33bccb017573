// The TRQ1 transfer layer on the simulated port: the southbridge, the claim,
// framed transfers and their splitting, and the faults of each step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "QuilletKit.h"
#include "tools/quillet/TrqPp.h"

namespace {

using QuilletTest::Printed;
using QuilletTest::printedBy;

// Adds to QuilletFixture a view of the port-access trace that is limited to the southbridge's
// ports.
class TrqPortTest : public QuilletTest::QuilletFixture {
protected:
    // The byte writes the tool made to the southbridge's ports, as (port,
    // value).
    std::vector<std::pair<unsigned, unsigned>> sbWrites() {
        // Keeps only one-byte outputs that fall inside the 0x100-port window starting at kSbBase,
        // in trace order, so reads and wider accesses never enter a comparison.
        std::vector<std::pair<unsigned, unsigned>> out;
        for (Hal::Hw::PortAccess const& a : hw.sim().ports().trace()) {
            if (a.out && a.width == 1 && a.port >= QuilletTest::kSbBase &&
                a.port < QuilletTest::kSbBase + 0x100) {
                out.emplace_back(a.port, a.value);
            }
        }
        return out;
    }
};

TEST_F(TrqPortTest, EachClaimSwitchesThePortToTheTrqThenSetsEcpAndThePhase) {
    openPort();
    uint32_t word = 0;
    ASSERT_EQ(Quillet::read_pp(2, &word, 1), 0);
    ASSERT_EQ(Quillet::read_pp(2, &word, 1), 0);

    // Each claim writes the value 4 to kSbBase + 0xC0, + 0xCB and + 0xD0. kSbBase is 0x1100, as
    // the reset test's + 0xC9 landing on 0x11C9 shows. Two reads must repeat the triple exactly,
    // so nothing is carried over between claims.
    std::vector<std::pair<unsigned, unsigned>> const once = {{0x11C0, 4}, {0x11CB, 4}, {0x11D0, 4}};
    std::vector<std::pair<unsigned, unsigned>> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(sbWrites(), twice);
    // One transfer in order: claim, mode, both register reads for the phase decision, phase, a
    // 6-byte request, a wait, and 10 bytes back, then the teardown ending in release. The 10 bytes
    // are 6 plus one 4-byte word, which the 14 expected for two words in the bad-reply test
    // confirms.
    std::vector<std::string> const transfer = {"PPCLAIM",      "PPSETMODE 16",  "PPRSTATUS", "PPRCONTROL",
                                               "PPSETPHASE 5", "write 6",       "wait",      "read 10",
                                               "PPCLRIRQ",     "PPSETMODE 256", "PPRELEASE"};
    std::vector<std::string> events;
    for (std::string const& e : port.events()) {
        // rfind at position 0 is a prefix test, so every event beginning with gpio is dropped and
        // only ioctls and data moves are compared.
        if (e.rfind("gpio", 0) != 0) {
            events.push_back(e);
        }
    }
    std::vector<std::string> both = transfer;
    both.insert(both.end(), transfer.begin(), transfer.end());
    EXPECT_EQ(events, both);
    EXPECT_FALSE(port.claimed());
}

TEST_F(TrqPortTest, ThePhaseIsSetOnlyWhenPaperOutAndInitAreBothLow) {
    struct Case {
        unsigned char status;
        unsigned char control;
        bool phase;
    };
    // Status bit 0x20 and control bit 0x04 decide alone. 0xDF and 0xFB have every other bit set
    // and still get the phase, while either of the two bits by itself blocks it.
    Case const cases[] = {{0x00, 0x00, true}, {0x20, 0x00, false}, {0x00, 0x04, false}, {0xDF, 0xFB, true}};
    openPort();
    for (Case const& c : cases) {
        port.setStatus(c.status);
        port.setControl(c.control);
        // Cleared for each case so the search below sees only this claim's events.
        port.clearEvents();
        ASSERT_EQ(Quillet::pp_claim(), 0);
        Quillet::pp_release();
        std::vector<std::string> const e = port.events();
        bool const phased = std::find(e.begin(), e.end(), "PPSETPHASE 5") != e.end();
        EXPECT_EQ(phased, c.phase) << "status " << int(c.status) << " control " << int(c.control);
    }
}

TEST_F(TrqPortTest, LongTransfersGoInFramesOf254Words) {
    openPort();
    uint32_t const a = 0x05400000;
    std::vector<uint32_t> out(300);
    for (uint32_t i = 0; i < out.size(); ++i) {
        // Each word carries its index twice, so a shifted or dropped word fails the comparison;
        // word 299 is 0xA5000000 | 0x12B00 | 0x2B = 0xA5012B2B.
        out[i] = 0xA5000000u | i << 8 | (i & 0xFF);
    }
    ASSERT_EQ(Quillet::trq_write_words(a, out.data(), 300), 0);
    std::vector<uint32_t> in(300, 0);
    ASSERT_EQ(Quillet::read_pp(a, in.data(), 300), 0);

    // The 300 words split into 254 then 46, with the second frame starting at a + 254; the read
    // repeats the split with 0x8000 set in the count.
    std::vector<std::pair<unsigned, uint32_t>> const frames = {
        {254, a}, {46, a + 254}, {0x8000 | 254, a}, {0x8000 | 46, a + 254}};
    EXPECT_EQ(port.trqFrames(), frames);
    EXPECT_EQ(port.trqWord(a + 299), out[299]);
    EXPECT_EQ(in, out);
    // Nothing to move moves nothing.
    port.clearEvents();
    // A zero count returns 0 before any claim, so the event list stays empty.
    EXPECT_EQ(Quillet::read_pp(a, in.data(), 0), 0);
    EXPECT_TRUE(port.events().empty());
}

TEST_F(TrqPortTest, BadRepliesFailTheReadAndGiveThePortBack) {
    struct Case {
        char const* name;
        bool queued;
        std::vector<unsigned char> answer;
        size_t readLimit;
        std::string out;
    };
    // Each case spoils the reply in one way. queued false means no answer is queued, and the reply
    // is instead cut at readLimit bytes.
    Case const cases[] = {
        {"silent", true, {}, SIZE_MAX, "ppread timed out\n"},
        {"wrong count", true, QuilletTest::trqReply(3, 7, 3), SIZE_MAX,
         "read_pp: length != count (3!=2) errno:0 (Success)\n"},
        {"wrong address", true, QuilletTest::trqReply(2, 8, 2), SIZE_MAX, "read_pp: address != addr\n"},
        {"cut short", false, {}, 10, "read_pp: short reply (10 of 14 bytes)\n"},
    };
    openPort();
    // Gives address 7 a known word so that the simulator has something to answer with; each case
    // then spoils that answer.
    port.setTrqWord(7, 0x11111111);
    for (Case const& c : cases) {
        if (c.queued) {
            port.queueTrqAnswer(c.answer);
        }
        // SIZE_MAX lifts any limit left by an earlier case, since the same port object serves the
        // whole loop.
        port.limitRead(c.readLimit);
        Hal::Time::Duration const before = clock.fake().now();
        uint32_t words[2] = {0xDEAD, 0xDEAD};
        int r = 0;
        // Cleared because the wrong-count text prints errno; a leftover value would not read 0
        // (Success).
        errno = 0;
        Printed const p = printedBy([&] { r = Quillet::read_pp(7, words, 2); });
        EXPECT_EQ(r, -1) << c.name;
        EXPECT_EQ(p.out, c.out) << c.name;
        EXPECT_EQ(p.err, "") << c.name;
        // A failed read leaves the caller's buffer as it was.
        EXPECT_EQ(words[0], 0xDEADu) << c.name;
        EXPECT_FALSE(port.claimed()) << c.name;
        // Only a reply that never comes costs the wait.
        Hal::Time::Duration const waited = clock.fake().now() - before;
        bool const silent = c.queued && c.answer.empty();
        // Only the silent case spends the 50 ms fake-clock timeout, while a wrong or short reply
        // fails at once.
        EXPECT_EQ(waited, silent ? std::chrono::milliseconds(50) : Hal::Time::Duration::zero()) << c.name;
    }
}

TEST_F(TrqPortTest, SystemCallFailuresArePrintedAsPerrorDoesAndReleaseThePort) {
    struct Case {
        char const* name;
        std::function<void()> fault;
        std::string err;
    };
    // Each fault hits one step, in the order a read takes them. Each message is the step's name, a
    // colon and the strerror text, and the header write is tagged with what it carried.
    std::vector<Case> const cases = {
        {"claim", [&] { port.failIoctl("PPCLAIM", EBUSY); }, "PPCLAIM: Device or resource busy\n"},
        {"mode", [&] { port.failIoctl("PPSETMODE", EIO); }, "PPSETMODE: Input/output error\n"},
        {"status", [&] { port.failIoctl("PPRSTATUS", EIO); }, "PPRSTATUS: Input/output error\n"},
        {"control", [&] { port.failIoctl("PPRCONTROL", EIO); }, "PPRCONTROL: Input/output error\n"},
        {"phase", [&] { port.failIoctl("PPSETPHASE", EIO); }, "PPSETPHASE: Input/output error\n"},
        {"header", [&] { port.failWrite(EIO); }, "ppwrite [read header]: Input/output error\n"},
        {"read", [&] { port.failRead(EIO); }, "ppread: Input/output error\n"},
    };
    openPort();
    for (Case const& c : cases) {
        c.fault();
        uint32_t word = 0;
        int r = 0;
        Printed const p = printedBy([&] { r = Quillet::read_pp(2, &word, 1); });
        EXPECT_EQ(r, -1) << c.name;
        EXPECT_EQ(p.err, c.err) << c.name;
        // A port left claimed would refuse every later transfer of the run.
        EXPECT_FALSE(port.claimed()) << c.name;
        // A code of 0 clears each fault, and the read that follows proves the port still works
        // after the failure.
        for (char const* name : {"PPCLAIM", "PPSETMODE", "PPRSTATUS", "PPRCONTROL", "PPSETPHASE"}) {
            port.failIoctl(name, 0);
        }
        port.failWrite(0);
        port.failRead(0);
        EXPECT_EQ(Quillet::read_pp(2, &word, 1), 0) << c.name;
    }
    // A failing write during trq_write_words prints plain ppwrite, without the read-header tag.
    port.failWrite(EIO);
    int r = 0;
    uint32_t word = 1;
    Printed const p = printedBy([&] { r = Quillet::trq_write_words(2, &word, 1); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(p.err, "ppwrite: Input/output error\n");
}

TEST_F(TrqPortTest, OpenNeedsTheNodeThePrivilegeAndTheSouthbridgeAndSaysWhichFailed) {
    using Fault = Quillet::TrqPpOpenFault;
    struct Case {
        char const* name;
        std::function<void()> fault;
        Fault::Step step;
        int err;
    };
    // Each case breaks one prerequisite. Removing the southbridge's PCI function and adding it
    // with false both count as a southbridge fault with err 0.
    std::vector<Case> const cases = {
        {"no privilege", [&] { hw.sim().ports().refuseIopl(EPERM); }, Fault::kPrivilege, EPERM},
        {"southbridge off", [&] { port.addSouthbridge(0, 7, QuilletTest::kSbBase, false); },
         Fault::kSouthbridge, 0},
        {"no southbridge", [&] { port.pci().removeFunction(0, 7, 3); }, Fault::kSouthbridge, 0},
        // The node first: a box without the port says so, root or not.
        {"no node",
         [&] {
             ::unlink(root.file("/dev/parport0").c_str());
             hw.sim().ports().refuseIopl(EPERM);
         },
         Fault::kNode, ENOENT},
    };
    for (Case const& c : cases) {
        // Drops any earlier open so each case opens from scratch.
        Quillet::trq_pp_forget();
        c.fault();
        port.clearEvents();
        int r = 0;
        Fault why;
        Printed const p = printedBy([&] { r = Quillet::trq_pp_open("/dev/parport0", &why); });
        EXPECT_EQ(r, -1) << c.name;
        EXPECT_EQ(why.step, c.step) << c.name;
        EXPECT_EQ(why.err, c.err) << c.name;
        // Failures are reported only through why and are never printed.
        EXPECT_EQ(p.out + p.err, "") << c.name;
        // Not left open: a claim finds no port.
        Printed const claim = printedBy([&] { r = Quillet::pp_claim(); });
        EXPECT_EQ(r, -1) << c.name;
        EXPECT_EQ(claim.err, "PPCLAIM: Bad file descriptor\n") << c.name;
        // Restores all three prerequisites before the next case; the open after the loop checks
        // that the restore left everything usable.
        hw.sim().ports().refuseIopl(0);
        port.addSouthbridge(0, 7, QuilletTest::kSbBase);
        root.write("/dev/parport0", "");
    }
    Quillet::trq_pp_forget();
    Fault why;
    EXPECT_EQ(Quillet::trq_pp_open("/dev/parport0", &why), 0);
    EXPECT_EQ(why.step, Fault::kNone);
}

TEST_F(TrqPortTest, ResetHoldsTheFpgaFor50MsAndWaits300MsAfter) {
    Hal::Time::Duration const start = clock.fake().now();
    std::vector<Hal::Time::Duration> at;
    // Records when each output to kSbBase + 0xC9 happens, measured on the fake clock from the
    // start.
    hw.sim().ports().observe([&](Hal::Hw::PortAccess const& a) {
        if (a.out && a.port == QuilletTest::kSbBase + 0xC9) {
            at.push_back(a.at - start);
        }
    });
    ASSERT_EQ(Quillet::trq_reset(0), 0);
    // Detached so later accesses are not recorded into at.
    hw.sim().ports().observe(nullptr);
    // 4 then 5 go to 0x11C9, at 0 and at 50 ms. The 300 ms wait after the second write brings the
    // total to 350 ms.
    EXPECT_EQ(sbWrites(), (std::vector<std::pair<unsigned, unsigned>>{{0x11C9, 4}, {0x11C9, 5}}));
    EXPECT_EQ(at,
              (std::vector<Hal::Time::Duration>{Hal::Time::Duration::zero(), std::chrono::milliseconds(50)}));
    EXPECT_EQ(clock.fake().now() - start, std::chrono::milliseconds(350));
    // Without the southbridge there is nothing to reset.
    Quillet::trq_pp_forget();
    port.pci().removeFunction(0, 7, 3);
    EXPECT_EQ(Quillet::trq_reset(0), -1);
}

}  // namespace
