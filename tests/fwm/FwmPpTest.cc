// The parallel-port transport on the simulated port, south bridge and
// loader PICs.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FwmSimKit.h"
#include "SimPortScript.h"
#include "fwm/fwm_internal.h"

namespace {

using Hal::Hw::SimParport;
using HalSim::SimLoaderPic;
using PortBytes = std::vector<uint8_t>;
using PortTexts = std::vector<std::string>;

// Each test drives the parallel-port transport against the simulated port; helpers gather the
// host's writes, the bridge's GPIO writes with their times, and the error lines.
class FwmPpTest : public HalTest::FwmPortFixture {
protected:
    Hal::Time::Duration slept() { return clock.fake().slept(); }

    // Everything the host wrote since the events were cleared, one write
    // after the other.
    PortBytes wire() {
        PortBytes out;
        for (auto const& w : port.writes()) {
            out.insert(out.end(), w.second.begin(), w.second.end());
        }
        return out;
    }

    // The south bridge's GPIO writes the port bus saw, with their times.
    std::vector<Hal::Hw::PortAccess> gpioWrites() {
        std::vector<Hal::Hw::PortAccess> out;
        for (auto const& a : hw.sim().ports().trace()) {
            // Single-byte outputs between bridge base + 0xC0 and + 0xD0, the range the gpio CB, C0
            // and D0 events of a claim fall in.
            if (a.out && a.width == 1 && a.port >= kBridgeBase + 0xC0 && a.port <= kBridgeBase + 0xD0) {
                out.push_back(a);
            }
        }
        return out;
    }

    // The answers of the mezzanine PIC replaced by a script.
    std::shared_ptr<HalSim::SimPortScript> scriptMezzanine() {
        // The script takes the mezzanine PIC's place on the port, so its bytes are exactly what
        // the next read gets.
        auto script = std::make_shared<HalSim::SimPortScript>();
        port.attachPic(SimParport::kPic, script);
        return script;
    }

    // The errors of the last steps, without source lines.
    PortTexts errors() { return log.plain(FWM_LOG_ERR); }

    // The three errors a port read with no reply logs, with the length it asked for.
    PortTexts const timedOut(std::string const& expected) {
        return {"do_pp - No reply within 60 s.", "do_pp - read zero bytes.",
                "read_pp - Length mismatch (expected: " + expected + ", actual: 0)."};
    }
};

TEST_F(FwmPpTest, DiscoveryScansBusThenDeviceAndTakesTheFirstEnabledBridge) {
    Hal::Hw::SimPciConfig& pci = port.pci();
    // One on an earlier bus with its I/O space off, one enabled further on.
    pci.addFunction(1, 3, 3, SimParport::kSouthbridgeId);
    pci.setDword(1, 3, 3, 0x58, 0x7001);
    pci.addFunction(3, 0, 3, SimParport::kSouthbridgeId);
    pci.setByte(3, 0, 3, 0x41, 0x80);
    pci.setDword(3, 0, 3, 0x58, 0x8001);
    hw.sim().ports().clearTrace();

    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    EXPECT_EQ(Hal::Fwm::ppBridgeBase(), kBridgeBase);
    // init_pp raises the I/O privilege level to 3 before touching ports.
    EXPECT_EQ(hw.sim().ports().privilegeLevel(), 3);
    std::vector<unsigned> addresses;
    for (auto const& a : hw.sim().ports().trace()) {
        if (a.out && a.width == 4 && a.port == 0xCF8) {
            addresses.push_back(a.value);
        }
    }
    std::vector<unsigned> expected;
    // Configuration addresses of mechanism one: enable bit, bus << 16, device << 11, function 3 <<
    // 8, register. Every device from bus 0 upward is probed at register 0, matches also at 0x41,
    // and the scan stops after reading 0x58 of the first enabled one.
    for (unsigned bus = 0, device = 0; bus < 6; device = (device + 1) % 32, bus += device == 0 ? 1 : 0) {
        unsigned const at = 0x80000000u | bus << 16 | device << 11 | 0x300;
        expected.push_back(at);
        if ((bus == 1 && device == 3) || (bus == 2 && device == 7)) {
            expected.push_back(at | 0x41);
        }
        if (bus == 2 && device == 7) {
            expected.push_back(at | 0x58);
            break;
        }
    }
    EXPECT_EQ(addresses, expected);
    EXPECT_EQ(port.selected(), SimParport::kPic);
    EXPECT_TRUE(port.claimed());
    EXPECT_TRUE(errors().empty());
}

TEST_F(FwmPpTest, DiscoveryFailuresLeaveThePortClosed) {
    struct Case {
        char const* name;
        std::function<void()> fault;
        PortTexts errors;
    };
    Case const cases[] = {
        {"I/O privilege refused",
         [&] { hw.sim().ports().refuseIopl(EPERM); },
         {"find8111 - Unable to set I/O privilege level to 3.", "init_pp - Unable to locate 8111."}},
        {"no bridge with its I/O space on",
         [&] {
             // The privilege refusal is lifted so discovery reaches the lookup, which finds only a
             // bridge with its I/O space off.
             hw.sim().ports().refuseIopl(0);
             port.addSouthbridge(2, 7, kBridgeBase, false);
         },
         {"find8111 - PCI lookup failed.", "init_pp - Unable to locate 8111."}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.fault();
        EXPECT_EQ(init_pp(PIC_LOCALE_MEZZ), 0);
        EXPECT_EQ(errors(), c.errors);
        EXPECT_EQ(Hal::Fwm::ppDescriptor(), -1);
    }
    // Neither failure drove any GPIO line.
    for (std::string const& e : port.events()) {
        EXPECT_EQ(e.rfind("gpio", 0), std::string::npos) << e;
    }
}

TEST_F(FwmPpTest, ClaimReleasesFirstThenSelectsWithItsWaits) {
    ASSERT_EQ(init_pp(PIC_LOCALE_MAIN), 1);
    EXPECT_EQ(port.selected(), SimParport::kMainPic);
    port.clearEvents();
    hw.sim().ports().clearTrace();
    Hal::Time::Duration const start = Hal::Time::now();

    // Deselect, release, claim, select, then mode, status, control and phase. In time: the first
    // two GPIO writes at the start, the third 1 µs later, the select 1 s 100 µs after that, the
    // next write at once, the last 1 µs on, and the call returns 1 s after it.
    EXPECT_EQ(claim_pp(FWM_PP_SELECT_MEZZ_PIC), 1);
    EXPECT_EQ(port.events(), (PortTexts{"PPSETMODE 256", "gpio CB=4", "gpio C0=4", "gpio D0=4", "PPRELEASE",
                                        "PPCLAIM", "gpio D0=5", "gpio C0=4", "gpio CB=5", "PPSETMODE 16",
                                        "PPRSTATUS", "PPRCONTROL", "PPSETPHASE 5"}));
    auto const g = gpioWrites();
    ASSERT_EQ(g.size(), 6u);
    using std::chrono::microseconds;
    using std::chrono::seconds;
    EXPECT_EQ(g[0].at, start);
    EXPECT_EQ(g[1].at, start);
    EXPECT_EQ(g[2].at, start + microseconds(1));
    EXPECT_EQ(g[3].at, g[2].at + seconds(1) + microseconds(100));
    EXPECT_EQ(g[4].at, g[3].at);
    EXPECT_EQ(g[5].at, g[4].at + microseconds(1));
    EXPECT_EQ(Hal::Time::now(), g[5].at + seconds(1));
    EXPECT_EQ(port.selected(), SimParport::kPic);

    EXPECT_EQ(claim_pp(FWM_PP_SELECT_FPGA), 1);
    EXPECT_EQ(port.selected(), SimParport::kTrq);
    // Paper-out from the device, or the initialise line, keeps the phase.
    mainPic->setLines(0x20);
    port.clearEvents();
    EXPECT_EQ(claim_pp(FWM_PP_SELECT_MAIN_PIC), 1);
    EXPECT_EQ(port.selected(), SimParport::kMainPic);
    EXPECT_EQ(port.events().back(), "PPRCONTROL");
    port.setControl(0x04);
    port.clearEvents();
    EXPECT_EQ(claim_pp(FWM_PP_SELECT_MEZZ_PIC), 1);
    EXPECT_EQ(port.events().back(), "PPRCONTROL");

    // Release leaves the FPGA selected, the port unclaimed and back in mode 256.
    release_pp();
    EXPECT_EQ(port.selected(), SimParport::kTrq);
    EXPECT_FALSE(port.claimed());
    EXPECT_EQ(port.mode(), 256);
}

TEST_F(FwmPpTest, ClaimStepsThatFailLeaveThePortUnclaimed) {
    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    // Each step is failed in turn and restored after, so one error naming the step is all each
    // case logs.
    for (char const* step : {"PPCLAIM", "PPSETMODE", "PPRSTATUS", "PPRCONTROL", "PPSETPHASE"}) {
        SCOPED_TRACE(step);
        log.clear();
        port.failIoctl(step, EIO);
        EXPECT_EQ(claim_pp(FWM_PP_SELECT_MEZZ_PIC), 0);
        EXPECT_EQ(errors(),
                  PortTexts{std::string("claim_pp - ") + step + " ioctl error: Input/output error."});
        port.failIoctl(step, 0);
    }
    EXPECT_EQ(claim_pp(FWM_PP_SELECT_MEZZ_PIC), 1);
}

TEST_F(FwmPpTest, OpenTriesFiveTimesAndCloseAlwaysWaits) {
    // One second per failed try: five failures give up after 5 s, four and then a success open
    // after 4 s.
    port.failOpens(5, EACCES);
    Hal::Time::Duration before = slept();
    EXPECT_EQ(open_pp(), 0);
    EXPECT_EQ(slept() - before, std::chrono::seconds(5));
    EXPECT_EQ(errors(), PortTexts{"open_pp - File open error: Permission denied."});

    port.failOpens(4, EACCES);
    before = slept();
    EXPECT_EQ(open_pp(), 1);
    EXPECT_EQ(slept() - before, std::chrono::seconds(4));
    EXPECT_GE(Hal::Fwm::ppDescriptor(), 0);

    // Closing waits 1 s even when already closed, and leaves no descriptor.
    for (int i = 0; i < 2; ++i) {
        before = slept();
        close_pp();
        EXPECT_EQ(slept() - before, std::chrono::seconds(1));
        EXPECT_EQ(Hal::Fwm::ppDescriptor(), -1);
    }
}

TEST_F(FwmPpTest, ChecksummedFrameLeavesTheCallersBufferAlone) {
    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    port.clearEvents();
    uint8_t frame[2] = {0x01, 0x02};
    // The length byte goes out raised by two, 0x02 to 0x04, and the two checksum bytes follow in a
    // second write, while the caller's array keeps 0x01 0x02.
    EXPECT_EQ(write_pp(frame, sizeof frame, 1), 1);
    EXPECT_EQ(PortBytes(frame, frame + 2), (PortBytes{0x01, 0x02}));
    auto writes = port.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].second, (PortBytes{0x01, 0x04}));
    EXPECT_EQ(writes[1].second, (PortBytes{0x00, 0x03}));
    EXPECT_TRUE(log.has(FWM_LOG_DEBUG, "do_pp - fd: " + std::to_string(Hal::Fwm::ppDescriptor()) +
                                           ", cmd: PP_WRITE, size: 2"));

    // The PIC took it as its version command.
    uint8_t length = 0;
    // The PIC answers with four data bytes after its header.
    EXPECT_EQ(read_header(0x01, &length), 1);
    EXPECT_EQ(length, 4);
    uint8_t data[4];
    ASSERT_EQ(read_pp(data, sizeof data), 1);
    EXPECT_EQ(PortBytes(data, data + 4), (PortBytes{6, 1, 3, 2}));
    EXPECT_TRUE(errors().empty());

    struct Case {
        char const* name;
        std::function<void()> fault;
        PortBytes frame;
        PortTexts errors;
    };
    // A one-byte write limit cuts a two-byte frame short, but lets a one-byte frame through and
    // cuts its checksum; a refused write logs its errno, then the zero count. In every case the
    // caller's bytes stay as they were.
    Case const cases[] = {
        {"short write",
         [&] { port.limitWrite(1); },
         {0x01, 0x02},
         {"write_pp - Length mismatch (expected: 2, actual: 1)."}},
        {"checksum cut short", [&] { port.limitWrite(1); }, {0x07}, {"write_pp - Checksum write failed."}},
        {"write refused",
         [&] { port.failWrite(EIO); },
         {0x01, 0x02},
         {"do_pp - write error: Input/output error.",
          "write_pp - Length mismatch (expected: 2, actual: 0)."}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.fault();
        PortBytes buf = c.frame;
        EXPECT_EQ(write_pp(buf.data(), static_cast<uint32_t>(buf.size()), 1), 0);
        EXPECT_EQ(buf, c.frame);
        EXPECT_EQ(errors(), c.errors);
        // Faults are lifted after each case so the next starts clean.
        port.limitWrite(SIZE_MAX);
        port.failWrite(0);
    }
}

TEST_F(FwmPpTest, ReadsOfThePort) {
    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    auto script = scriptMezzanine();
    uint8_t buf[8];
    script->play({1, 2, 3});
    // The interrupt count that cannot be cleared does not fail the read.
    port.failIoctl("PPCLRIRQ", EIO);
    EXPECT_EQ(read_pp(buf, 3), 1);
    EXPECT_EQ(errors(), PortTexts{"do_pp - Unable to clear parallel port interrupt count."});
    port.failIoctl("PPCLRIRQ", 0);
    log.clear();

    script->play({1, 2});
    EXPECT_EQ(read_pp(buf, 3), 0);
    EXPECT_EQ(errors(), PortTexts{"read_pp - Length mismatch (expected: 3, actual: 2)."});
    log.clear();

    port.failRead(EIO);
    EXPECT_EQ(read_pp(buf, 3), 0);
    EXPECT_EQ(errors(), (PortTexts{"do_pp - read error: Input/output error.",
                                   "read_pp - Length mismatch (expected: 3, actual: 0)."}));
    port.failRead(0);
}

TEST_F(FwmPpTest, ReadHeaderKeepsTheReasonInsideItsBuffer) {
    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    auto script = scriptMezzanine();
    // Length byte 2 is three below the five-byte header, so the reported length wraps to 253 in
    // eight bits, and 253 data bytes follow the header.
    PortBytes longReason = {0x1A, 0x02, 13, 0, 0, 7};  // length byte below 5
    longReason.resize(5 + 253, 0xEE);
    struct Case {
        char const* name;
        PortBytes answer;
        int result;
        uint8_t length;
        PortTexts errors;
    };
    Case const cases[] = {
        {"success", {0x1A, 7, 1, 0, 0}, 1, 2, {}},
        {"reason",
         {0x1A, 6, 13, 0, 0, 5},
         13,
         1,
         {"FPGA Configuration failed: 5 (DONE signal is low - should be high)."}},
        {"length below the header",
         longReason,
         13,
         253,
         {"FPGA Configuration failed: 7 (No Valid Bitstream in Flash)."}},
        {"another command", {0x1B, 5, 1, 0, 0}, 1, 0, {"read_header - Bad response: 1b."}},
        {"short header", {0x1A, 5, 1}, 21, 0, {"read_pp - Length mismatch (expected: 5, actual: 3)."}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        script->clear();
        script->play(c.answer);
        uint8_t length = 99;
        // The length is the length byte minus the five header bytes (7 gives 2); status 13 logs
        // the reason held in the first data byte; a short header gives 21 and length 0.
        EXPECT_EQ(read_header(0x1A, &length), c.result);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(errors(), c.errors);
    }
}

TEST_F(FwmPpTest, PortReadsWaitLongerThanAnEraseButNotForEver) {
    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    mezzQbrx.store(1, HalSim::SimFpgaFlash::image("qbrx_virtex_v1.0.0.0_a"), HalSim::SimFpgaFlash::kActive);
    // A 29 s erase fits inside the 60 s port wait; a silent PIC makes the five-byte header read
    // time out with 21.
    mezzPic->setEraseTime(std::chrono::seconds(29));
    // Command 0x03 in a sixteen-byte frame, answered once the erase is done.
    uint8_t program[16] = {0x03, 16, 1, 2, 0, 0, 0, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(write_pp(program, sizeof program, 1), 1);
    Hal::Time::Duration start = Hal::Time::now();
    EXPECT_EQ(read_header(0x03, nullptr), 1);
    EXPECT_GE(Hal::Time::now() - start, std::chrono::seconds(29));
    EXPECT_TRUE(errors().empty());

    mezzPic->setSilent(true);
    uint8_t version[2] = {0x01, 0x02};
    ASSERT_EQ(write_pp(version, sizeof version, 1), 1);
    start = Hal::Time::now();
    EXPECT_EQ(read_header(0x01, nullptr), 21);
    EXPECT_GE(Hal::Time::now() - start, std::chrono::seconds(FWM_PP_REPLY_WAIT_S));
    EXPECT_EQ(errors(), timedOut("5"));
}

TEST_F(FwmPpTest, PacketsOnTheWire) {
    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    mezzPic->setInBootLoader(true);
    struct Case {
        char const* name;
        PortBytes data;
        int result;
        PortBytes wire;  // empty: compare the length only
        size_t length;
    };
    // Wire form: two 0x0F, the data with each 0x04, 0x05 or 0x0F preceded by 0x05, a checksum that
    // brings the byte sum to zero mod 256, then 0x04. For 0x00 0x02 the checksum is 0xFE; for 0xFC
    // it is 0x04, escaped too.
    Case const cases[] = {
        {"version request", {0x00, 0x02}, 1, {0x0F, 0x0F, 0x00, 0x02, 0xFE, 0x04}, 6},
        {"empty", {}, 1, {0x0F, 0x0F, 0x00, 0x04}, 4},
        {"escaped data",
         {0x04, 0x05, 0x0F},
         1,
         {0x0F, 0x0F, 0x05, 0x04, 0x05, 0x05, 0x05, 0x0F, 0xE8, 0x04},
         10},
        {"escaped checksum", {0xFC}, 1, {0x0F, 0x0F, 0xFC, 0x05, 0x04, 0x04}, 6},
        {"longest", PortBytes(251, 0x00), 1, {}, 255},
        {"one byte too long", PortBytes(252, 0x00), 0, {}, 0},
        {"too long once escaped", PortBytes(126, 0x05), 0, {}, 0},
    };
    // 251 zero bytes frame to 2 + 251 + 1 + 1 = 255, the most allowed; 252 make 256; 126 bytes of
    // 0x05 double to 252 and, with the checksum 0x8A and the framing, also reach 256, so nothing
    // is written.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        port.clearEvents();
        EXPECT_EQ(send_packet(c.data.data(), static_cast<int>(c.data.size())), c.result);
        PortBytes const sent = wire();
        EXPECT_EQ(sent.size(), c.length);
        if (!c.wire.empty()) {
            EXPECT_EQ(sent, c.wire);
        }
        EXPECT_EQ(port.writes().size(), c.length);  // one write a byte
        if (c.result == 0) {
            EXPECT_EQ(errors(), PortTexts{"send_packet - Packet too long (256 bytes framed, at most 255)."});
        }
    }
    // The PIC received the first packet as data and checksum, without its framing.
    EXPECT_EQ(mezzPic->packets().front(), (PortBytes{0x00, 0x02, 0xFE}));
}

TEST_F(FwmPpTest, PacketsFromThePic) {
    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    mezzPic->setBootLoader(0x0504);
    mezzPic->setInBootLoader(true);
    uint8_t const readVersion[2] = {0x00, 0x02};
    ASSERT_EQ(send_packet(readVersion, 2), 1);
    uint8_t out[FWM_PP_PACKET_DATA_MAX];
    int length = 0;
    // The received packet keeps its checksum byte: 0x00 + 0x02 + 0x05 + 0x04 = 11, and 0xF5 brings
    // the sum to zero.
    ASSERT_EQ(get_packet(out, &length), 1);
    // 0x05 0x04 on the wire was data, not the end.
    EXPECT_EQ(PortBytes(out, out + length), (PortBytes{0x00, 0x02, 0x05, 0x04, 0xF5}));

    using Fault = SimLoaderPic::PacketFault;
    // A missing end byte leaves get_packet waiting on a one-byte read until the 60 s wait ends.
    PortTexts noEnd = timedOut("1");
    noEnd.push_back("get_packet - read_pp failed.");
    struct Case {
        char const* name;
        Fault fault;
        PortTexts errors;
    };
    Case const cases[] = {
        {"bad checksum", Fault::BadChecksum, {"get_packet - Bad checksum."}},
        {"over-long",
         Fault::OverLong,
         {"get_packet - Packet too long (more than 256 bytes before its end)."}},
        {"no end byte", Fault::NoEndByte, noEnd},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        mezzPic->setPacketFault(c.fault);
        ASSERT_EQ(send_packet(readVersion, 2), 1);
        EXPECT_EQ(get_packet(out, &length), 0);
        EXPECT_EQ(errors(), c.errors);
    }

    // An answer of the firmware is no packet.
    mezzPic->clearFaults();
    mezzPic->setInBootLoader(false);
    log.clear();
    uint8_t version[2] = {0x01, 0x02};
    ASSERT_EQ(write_pp(version, 2, 1), 1);
    // A firmware answer lacks the opening bytes of a packet.
    EXPECT_EQ(get_packet(out, &length), 0);
    EXPECT_EQ(errors(), PortTexts{"get_packet - STX's not seen."});
}

TEST_F(FwmPpTest, BootLoaderModeFromTheStatusLines) {
    ASSERT_EQ(init_pp(PIC_LOCALE_MEZZ), 1);
    int active = -1;
    // The boot-loader flag comes from the port's status lines; a failed PPRSTATUS returns 0 and
    // logs errno 5.
    EXPECT_EQ(check_boot_loader_mode(&active), 1);
    EXPECT_EQ(active, 0);
    mezzPic->setInBootLoader(true);
    EXPECT_EQ(check_boot_loader_mode(&active), 1);
    EXPECT_EQ(active, 1);
    port.failIoctl("PPRSTATUS", EIO);
    EXPECT_EQ(check_boot_loader_mode(&active), 0);
    EXPECT_EQ(errors(), PortTexts{"check_boot_loader_mode - PPRSTATUS ioctl error: Input/output error(5)"});
}

}  // namespace
