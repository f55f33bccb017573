/*
 * Drives the remote-processor commands against a simulated LOP daemon. Each test sets up the
 * fixture's processor model (rps), calls one command, then checks four things: the request bytes
 * the daemon received, the values returned, the log by level, and how far the fake clock slept.
 * Version reads make three attempts one second apart, logging each failure and then a final line.
 * Slot, boot-loader and program-space calls go through a TrelldClientSock on the update socket.
 * Failure counters live in one file per kind. The daemon, clock, log and file helpers are shared,
 * so tests clear the log or received list before the step they check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "FwmLopKit.h"
#include "Thrown.h"
#include "base/HalRoot.h"
#include "fwm/fwm.h"
#include "fwm/fwm_rp_internal.h"

namespace {

using FwmTest::ver;
using HalSim::SimLopAnswer;
using HalSim::SimLopProcessors;
namespace Rp = Hal::Fwm::Rp;

using FwmRpCmdTest = FwmTest::FwmLopFixture;

TEST_F(FwmRpCmdTest, VersionsReadWithEachProcessorsSlotByte) {
    struct Case {
        RP_LOCALE_T rp;
        uint8_t node;
    };
    // Each slot number selects the node byte in the request: slots 17, 3, 1 and 16 address nodes
    // 16, 2, 0 and 15, one lower, while 255 stays 0xFF. That node byte is the only part of the
    // request that changes between cases.
    const Case cases[] = {{255, 0xFF}, {17, 16}, {3, 2}, {1, 0}, {16, 15}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.rp);
        // ver(1, 10) puts the major number in the high byte and the minor in the low one, so the
        // reply reads back as 0x010A, and ver(1, 5) as 0x0105.
        rps.addProcessor(c.node, ver(1, 10), ver(1, 5));
        daemon.clearReceived();
        // Both outputs start at 1 so the checks show the call wrote them.
        uint16_t fw = 1;
        uint16_t bl = 1;
        ASSERT_EQ(fwm_get_rp_info(c.rp, log.fn(), &fw, &bl), 1);
        EXPECT_EQ(fw, 0x010A);
        EXPECT_EQ(bl, 0x0105);
        auto got = daemon.received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes,
                  (std::vector<uint8_t>{8, 1, 1, 0, 0, 0, 0x04, 0x10, 1, 1, 0, 0, c.node, 0, 0, 0, 0, 0}));
        // Replies come back on the version socket, so the request's sender is that socket's rooted
        // path.
        EXPECT_EQ(got[0].sender, Hal::rootedPath("/var/run/trelld.fwmgr.ver.sock"));
    }
    // The log is checked for one case only: slot 17 logs its node 16 as blade:0x10.
    char line[64];
    std::snprintf(line, sizeof line, "Getting RP fw version (blade:0x%02x)", 16);
    EXPECT_TRUE(log.has(FWM_LOG_DEBUG, line));
}

TEST_F(FwmRpCmdTest, ShortPayloadFailsThreeAttemptsOneSecondApart) {
    rps.addProcessor(SimLopProcessors::kZrqNode, ver(2, 0), ver(1, 0));
    // Cutting the version payload to 3 bytes makes every reply too short, so all three attempts
    // fail with a length mismatch.
    rps.cutPayload(SimLopProcessors::kZrqNode, SimLopProcessors::kObjVersions, 3);
    // Outputs start at 9 so the checks show a failed read sets both to 0 rather than leaving them
    // as they were.
    uint16_t fw = 9;
    uint16_t bl = 9;
    EXPECT_EQ(fwm_get_rp_info(17, log.fn(), &fw, &bl), 0);
    EXPECT_EQ(fw, 0);
    EXPECT_EQ(bl, 0);
    EXPECT_EQ(log.at(FWM_LOG_ERR),
              (std::vector<std::string>{"Unable to connect to LOP:LOP packet data len mismatch.",
                                        "Unable to connect to LOP:LOP packet data len mismatch.",
                                        "Unable to connect to LOP:LOP packet data len mismatch.",
                                        "Unable to get the firmware info on slot 17"}));
    // timesOf collects the fake-clock time of each matching debug line, one per attempt; the
    // one-second gaps are the pause between retries.
    auto tries = timesOf("Getting RP fw version");
    ASSERT_EQ(tries.size(), 3u);
    EXPECT_EQ(tries[1] - tries[0], std::chrono::seconds(1));
    EXPECT_EQ(tries[2] - tries[1], std::chrono::seconds(1));
}

TEST_F(FwmRpCmdTest, VersionReadFailuresNameTheProcessor) {
    // Status 5 on the local node and 4 on node 2 make every attempt fail, each with a message
    // naming the processor.
    rps.addProcessor(0xFF, ver(1, 0), ver(1, 0));
    rps.failObject(0xFF, SimLopProcessors::kObjVersions, 5);
    rps.addProcessor(2, ver(1, 0), ver(1, 0));
    rps.failObject(2, SimLopProcessors::kObjVersions, 4);
    uint16_t fw = 0;
    uint16_t bl = 0;
    EXPECT_EQ(get_rp_info(255, &fw, &bl), 0);
    EXPECT_EQ(get_rp_info(3, &fw, &bl), 0);
    auto errors = log.at(FWM_LOG_ERR);
    // Each call logs three attempt errors and one final line, so two calls give 8. Index 3 closes
    // the call for slot 255, reported as the local blade, and index 4 opens the call for slot 3,
    // reported as blade 3.
    ASSERT_EQ(errors.size(), 8u);
    EXPECT_EQ(errors[0], "Unable to get firmware versions on local blade (status: 5)");
    EXPECT_EQ(errors[3], "Unable to get the firmware info on slot 255");
    EXPECT_EQ(errors[4], "Unable to get firmware versions on blade 3 (status: 4)");

    // A daemon that is not there fails each attempt at the send.
    log.clear();
    daemon.stop();
    EXPECT_EQ(get_rp_info(255, &fw, &bl), 0);
    errors = log.at(FWM_LOG_ERR);
    ASSERT_EQ(errors.size(), 4u);
    // Only the start of the message is fixed, so it is matched as a prefix.
    EXPECT_EQ(errors[0].rfind("Unable to connect to LOP:send to trelld failed", 0), 0u) << errors[0];
}

TEST_F(FwmRpCmdTest, OwnSlotIsThePayloadPlusOne) {
    // Slot queries go over the update socket, not the version socket that fwm_get_rp_info uses.
    TrelldClientSock sock(Rp::kUpdateSock);
    for (int slot : {1, 7, 16}) {
        rps.setOwnSlot(slot);
        EXPECT_EQ(Rp::get_blade_slot_id(sock), slot);
    }
    // The own-slot request is addressed to node 0xFF whatever slot comes back.
    EXPECT_EQ(daemon.received().back().bytes,
              (std::vector<uint8_t>{8, 1, 1, 0, 0, 0, 0x04, 0x10, 1, 102, 0, 0, 0xFF, 0, 0, 0, 0, 0}));

    // An empty payload throws TrelldPktLenErr without logging, while a bad status throws
    // TrelldClientSockErr and logs one line; that is why the error log ends with a single entry.
    rps.cutPayload(0xFF, SimLopProcessors::kObjOwnSlot, 0);
    EXPECT_EQ(HalTest::thrownText<TrelldPktLenErr>([&] { Rp::get_blade_slot_id(sock); }),
              "LOP packet data len mismatch");
    rps.failObject(0xFF, SimLopProcessors::kObjOwnSlot, 4);
    EXPECT_EQ(HalTest::thrownText<TrelldClientSockErr>([&] { Rp::get_blade_slot_id(sock); }),
              "Unable to obtain slot - reply status error");
    EXPECT_EQ(log.at(FWM_LOG_ERR), std::vector<std::string>{"unable to obtain slot (status: 4)"});
}

TEST_F(FwmRpCmdTest, BootLoaderModeGoesOnWhateverTheStatus) {
    TrelldClientSock sock(Rp::kUpdateSock);
    rps.addProcessor(4, ver(1, 0), ver(1, 0));
    auto before = clock.fake().slept();
    // Slot 5 addresses processor 4, and the call sleeps one second after the request.
    Rp::set_bootloader_mode(sock, 5);
    EXPECT_TRUE(rps.inBootLoader(4));
    EXPECT_EQ(clock.fake().slept() - before, std::chrono::seconds(1));

    // Status 2 passes silently, while status 3 is logged but treated as the processor already
    // being in its boot loader. In both cases the call still sleeps its second and traces the
    // 18-byte request.
    for (uint8_t status : {2, 3}) {
        log.clear();
        rps.failObject(4, SimLopProcessors::kObjBootLoader, status);
        before = clock.fake().slept();
        Rp::set_bootloader_mode(sock, 5);
        EXPECT_EQ(clock.fake().slept() - before, std::chrono::seconds(1));
        EXPECT_TRUE(log.has(FWM_LOG_DEBUG, "set_bootloader_mode: (len:18)"));
        std::vector<std::string> const errors = log.at(FWM_LOG_ERR);
        if (status == 2) {
            EXPECT_TRUE(errors.empty());
        } else {
            EXPECT_EQ(errors,
                      std::vector<std::string>{"unable to set boot loader mode (status: 3). Assuming in boot "
                                               "loader mode already"});
        }
    }
}

TEST_F(FwmRpCmdTest, BootLoaderConnectAnswers) {
    struct Case {
        char const* name;
        bool inBootLoader;
        // When set, forced replaces the simulated answer. Its status field is the daemon's reply
        // status, logged as the error code; its second value picks the connect answer; its list
        // supplies a connected-slot byte.
        std::optional<SimLopAnswer> forced;
        bool quiet;
        bool connected;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"connected", true, std::nullopt, false, true, {}},
        {"not in its boot loader",
         false,
         std::nullopt,
         false,
         false,
         {"PIC is not in boot loader mode, and could not update"}},
        {"unreachable", true, SimLopAnswer{0, 2, {}}, false, false, {"PIC is unreachable for updating"}},
        {"another slot",
         true,
         SimLopAnswer{0, 31, {}},
         false,
         false,
         {"A different slot is already connected"}},
        {"connected to another slot",
         true,
         SimLopAnswer{0, 0, {7}},
         false,
         false,
         {"Unable to connect to bootloader on slot 5  (slot:7 currently connected)"}},
        {"connected without a slot",
         true,
         SimLopAnswer{0, 0, {}},
         false,
         false,
         {"Unexpected error connecting to booloader on slot 5 : LOP packet data len mismatch"}},
        {"unknown answer", true, SimLopAnswer{0, 9, {}}, false, false, {}},
        {"daemon status",
         true,
         SimLopAnswer{4, 0, {}},
         false,
         false,
         {"Unable to connect to bootloader on slot 5 (error code: 4)"}},
        {"daemon status, quiet", true, SimLopAnswer{4, 0, {}}, true, false, {}},
        {"another slot by status, quiet",
         true,
         SimLopAnswer{1, 31, {}},
         true,
         false,
         {"A different slot is already connected"}},
    };
    TrelldClientSock sock(Rp::kUpdateSock);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        rps.addProcessor(4, ver(1, 0), ver(1, 0));
        rps.setInBootLoader(4, c.inBootLoader);
        if (c.forced) {
            rps.forceConnectAnswer(4, *c.forced);
        }
        log.clear();
        daemon.clearReceived();
        auto before = clock.fake().slept();
        // Slot 5 reaches node 4. Answer 0 with a slot byte names the slot already connected;
        // answer 0 without one ends in a length mismatch and returns false; unknown answer 9 fails
        // with no error line. quiet hides only the daemon-status error, so answer 31 still logs
        // that another slot is connected.
        EXPECT_EQ(Rp::connect_bootloader(sock, 5, 3, c.quiet), c.connected);
        EXPECT_EQ(log.at(FWM_LOG_ERR), c.errors);
        // It waits its own slot's seconds, then asks for its slot.
        EXPECT_EQ(clock.fake().slept() - before, std::chrono::seconds(3));
        auto got = daemon.received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes,
                  (std::vector<uint8_t>{8, 1, 1, 0, 0, 0, 0x04, 0x10, 2, 3, 0, 0, 4, 0, 1, 0, 0, 0, 3}));
        // The raw reply is traced only when the forced status is nonzero.
        EXPECT_EQ(log.has(FWM_LOG_DEBUG, "bootloader connect: (len:"), c.forced && c.forced->status != 0);
    }
}

TEST_F(FwmRpCmdTest, ImageLinesWrittenOneRequestEach) {
    TrelldClientSock sock(Rp::kUpdateSock);
    rps.addProcessor(SimLopProcessors::kZrqNode, ver(1, 0), ver(1, 0));
    rps.setInBootLoader(SimLopProcessors::kZrqNode, true);
    // Writing program space needs a boot-loader connection first; slot 17 reaches kZrqNode.
    ASSERT_TRUE(Rp::connect_bootloader(sock, 17, 2, false));
    std::string const longLine(300, 'A');
    // The file shows how lines are split. CR LF ends one line; the 300 bytes go out as 255 then
    // 45; the second LF of \n\n yields an empty line.
    put(FWM_FIRMWARE_DIR "/zrq-1.02.hex", ":0001\r\n" + longLine + "\n\n:00000001FF");
    auto before = clock.fake().slept();
    EXPECT_TRUE(Rp::remote_write_program_space(sock, 17, FWM_FIRMWARE_DIR "/zrq-1.02.hex"));
    EXPECT_EQ(
        rps.lines(SimLopProcessors::kZrqNode),
        (std::vector<std::string>{":0001", std::string(255, 'A'), std::string(45, 'A'), "", ":00000001FF"}));
    // Finishing the image restarts the processor once, and the fake clock advances 5 seconds over
    // the whole write.
    EXPECT_EQ(rps.restarts(SimLopProcessors::kZrqNode), 1u);
    EXPECT_EQ(clock.fake().slept() - before, std::chrono::seconds(5));
    EXPECT_EQ(log.at(FWM_LOG_NOTICE),
              (std::vector<std::string>{"Programming chassis ZRQ firmware.  Please wait ...",
                                        "Firmware download completed."}));
    EXPECT_TRUE(log.has(FWM_LOG_DEBUG, "Writing payload size: 255"));
    EXPECT_TRUE(log.has(FWM_LOG_DEBUG, "Sending firmware download command to slot 17"));

    // No longer connected after the restart: the first line is refused.
    log.clear();
    // The write stops at that first refusal, so only one error line is logged.
    EXPECT_FALSE(Rp::remote_write_program_space(sock, 17, FWM_FIRMWARE_DIR "/zrq-1.02.hex"));
    EXPECT_EQ(log.at(FWM_LOG_ERR),
              std::vector<std::string>{"unable to download firmware to slot 17 (status: 5)"});

    log.clear();
    // A missing hex file fails before any request is sent. It logs one error that begins with the
    // function name and names the file.
    EXPECT_FALSE(Rp::remote_write_program_space(sock, 4, FWM_FIRMWARE_DIR "/none.hex"));
    auto errors = log.at(FWM_LOG_ERR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("remote_write_program_space:", 0), 0u);
    EXPECT_NE(errors[0].find(" - Unable to open hex32file /usr/firmware/none.hex"), std::string::npos);
}

TEST_F(FwmRpCmdTest, PacketTraceAndLineEnds) {
    std::vector<unsigned char> const bytes = {0x08, 0x0a, 0xff, 0x00};
    // The label is followed by the length and a newline, then each byte in lowercase hex without
    // padding and followed by a space, so 0x0a prints as a and 0x00 as 0.
    Rp::dump_lop_packet(bytes.data(), bytes.data() + bytes.size(), "fw version reply:");
    EXPECT_EQ(log.at(FWM_LOG_DEBUG), std::vector<std::string>{"fw version reply: (len:4) : \n8 a ff 0 "});
    // Only LF, CR and NUL count as line ends; every other byte value must be false.
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(Rp::is_line_end(static_cast<unsigned char>(c)), c == 10 || c == 13 || c == 0) << c;
    }
}

TEST_F(FwmRpCmdTest, FailureCountersByKind) {
    // Each of the three kinds has its own file; 0 and 4, outside those kinds, give nullptr.
    EXPECT_STREQ(get_rp_fails_path(FWM_FAILS_LOP), "/var/run/fwmgr_lop_fails");
    EXPECT_STREQ(get_rp_fails_path(FWM_FAILS_ZRQ), "/var/run/fwmgr_zrq_fails");
    EXPECT_STREQ(get_rp_fails_path(FWM_FAILS_CPLD), "/var/run/fwmgr_cpld_fails");
    EXPECT_EQ(get_rp_fails_path(0), nullptr);
    EXPECT_EQ(get_rp_fails_path(4), nullptr);

    // A missing file reads as 0; writing stores the count as plain text.
    EXPECT_EQ(read_rp_fails(FWM_FAILS_LOP), 0);
    EXPECT_TRUE(write_rp_fails(2, FWM_FAILS_LOP));
    EXPECT_EQ(read("/var/run/fwmgr_lop_fails"), "2");
    EXPECT_EQ(read_rp_fails(FWM_FAILS_LOP), 2);
    EXPECT_EQ(read_rp_fails(FWM_FAILS_ZRQ), 0);
    EXPECT_TRUE(clear_rp_fails(FWM_FAILS_LOP));
    // Clearing removes the file, and clearing again succeeds when it is already gone.
    EXPECT_FALSE(exists("/var/run/fwmgr_lop_fails"));
    EXPECT_TRUE(clear_rp_fails(FWM_FAILS_LOP));

    // Unparsable content reads as 0. An unknown kind cannot be written, reads as 0 and clears as
    // success.
    put("/var/run/fwmgr_zrq_fails", "junk");
    EXPECT_EQ(read_rp_fails(FWM_FAILS_ZRQ), 0);
    EXPECT_FALSE(write_rp_fails(1, 7));
    EXPECT_EQ(read_rp_fails(7), 0);
    EXPECT_TRUE(clear_rp_fails(7));
}

}  // namespace
