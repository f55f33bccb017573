// The lights-out link against the simulated programming agent, in a private
// network namespace.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "FwmSimKit.h"
#include "fwm/fwm_internal.h"

namespace {

using HalSim::SimFpgaFlash;
using HalSim::SimLopAgent;
using LinkBytes = std::vector<uint8_t>;

// Each test starts on an open LOP link to the simulated agent; the upload helper drives a whole
// image upload so tests can check both the frames the agent saw and what its flash holds.
class FwmLopTest : public HalTest::FwmLinkFixture {
protected:
    void SetUp() override {
        // A test the base setup skipped opens no link; a failed open_lop aborts the setup.
        FwmLinkFixture::SetUp();
        if (!IsSkipped()) {
            ASSERT_EQ(open_lop(), 1);
        }
    }

    // Tests take the difference of this fake-clock sleep total around a call to measure the waits
    // that call asked for.
    Hal::Time::Duration slept() { return clock.fake().slept(); }

    // Uploads `file` into `slot` the way the image upload sends it: blocks
    // of at most `block` bytes, each run-length encoded when that is
    // shorter, then the MD5 digest of the raw bytes. The first result other
    // than 1.
    int upload(std::string const& file, uint8_t slot, uint32_t block = 4096) {
        // The start offset is the two characters after the first, read as hex: a file beginning
        // ":1A" starts at 0x1A.
        uint32_t const offset = static_cast<uint32_t>(std::stoul(file.substr(1, 2), nullptr, 16));
        // A refused start returns before the digest context exists, so only later failures have
        // one to free.
        int r = start_upload_lop(FWM_FPGA_QBRX, slot, offset, static_cast<uint32_t>(file.size()));
        if (r != 1) {
            return r;
        }
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md, EVP_md5(), nullptr);
        // Blocks are cut from the raw file at multiples of block: an 8000-byte file with the
        // default 4096 sends 4096 bytes at position 0, then 3904 at 4096.
        for (uint32_t pos = 0; pos < file.size(); pos += block) {
            LinkBytes raw(file.begin() + pos, file.begin() + std::min<size_t>(file.size(), pos + block));
            LinkBytes encoded(8192);
            uint32_t const n =
                bitstream_run_length_encode(raw.data(), static_cast<uint32_t>(raw.size()), encoded.data(),
                                            static_cast<uint32_t>(encoded.size()));
            // The encoded form goes only when strictly shorter than the raw block; the header
            // carries both lengths, and the checksum is the byte sum of what actually travels.
            LinkBytes const& sent = n < raw.size() ? LinkBytes(encoded.begin(), encoded.begin() + n) : raw;
            uint32_t sum = 0;
            for (uint8_t b : sent) {
                sum += b;
            }
            // The block follows only a header answered 1; any other answer, such as 252 for a
            // block larger than the agent takes, ends the upload with that value.
            r = upload_bitstream_lop(FWM_FPGA_QBRX, slot, static_cast<uint16_t>(sent.size()),
                                     static_cast<uint16_t>(raw.size()), pos, sum);
            if (r == 1) {
                r = upload_bitstream_block_lop(sent.data(), static_cast<uint32_t>(sent.size()));
            }
            if (r != 1) {
                EVP_MD_CTX_free(md);
                return r;
            }
            // The MD5 covers the raw bytes in file order, whichever form each block travelled in.
            EVP_DigestUpdate(md, raw.data(), raw.size());
        }
        uint8_t digest[16];
        unsigned int len = 0;
        EVP_DigestFinal_ex(md, digest, &len);
        EVP_MD_CTX_free(md);
        return finish_upload_lop(FWM_FPGA_QBRX, slot, digest);
    }
};

TEST_F(FwmLopTest, CrcIsX25AndRequestsAreFramedByteForByte) {
    // X-25 CRC: start at 0xFFFF, add each byte of the nine-digit check string, and the complement
    // must be 0x906E.
    uint16_t crc = 0xFFFF;
    for (char c : std::string("123456789")) {
        crc = crc16_add(static_cast<uint8_t>(c), crc);
    }
    EXPECT_EQ(static_cast<uint16_t>(~crc), 0x906E);

    flash.store(1, "#20 qbrx_virtex_v1.2.3.4_x", SimFpgaFlash::kActive);
    agent->setVersion(3, 7);
    uint8_t major = 0, minor = 0;
    ASSERT_EQ(lop_cmd_get_fw_version(&major, &minor), 1);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 7);

    FWM_BITSTREAM_INFO_T info;
    ASSERT_EQ(get_bitstream_info_lop(FWM_FPGA_QBRX, 1, &info), 1);
    EXPECT_EQ(info.version, 0x01020304u);
    EXPECT_EQ(info.slot_mode, SimFpgaFlash::kActive);
    EXPECT_EQ(info.reason, 0);
    EXPECT_EQ(info.version_len, 26);
    EXPECT_EQ(info.words[0], 26u);  // the agent's file length, big-endian
    EXPECT_TRUE(log.has(FWM_LOG_DEBUG, "get_bitstream_info_lop - version: #20 qbrx_virtex_v1.2.3.4_x"));

    uint8_t const digest[16] = {0xD4, 0x1D, 0x8C, 0xD9, 0x8F, 0x00, 0xB2, 0x04,
                                0xE9, 0x80, 0x09, 0x98, 0xEC, 0xF8, 0x42, 0x7E};
    // With at most 256 bytes per block, the header's 0x0102 = 258 is answered 252 and no block
    // goes; each argument's distinct bytes show its big-endian place in frame 3.
    agent->setBlockSize(256);
    EXPECT_EQ(start_upload_lop(FWM_FPGA_QBRX, 2, 0x20, 0), 1);
    EXPECT_EQ(upload_bitstream_lop(FWM_FPGA_QBRX, 2, 0x0102, 0x0304, 0x05060708, 0x090A0B0C), 252);
    EXPECT_EQ(finish_upload_lop(FWM_FPGA_QBRX, 2, digest), 1);

    // Version request, slot 1 information, start, block header and finish; the first two are
    // spelled out byte for byte, the rest use the agent's own framing.
    auto frames = agent->frames();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], (LinkBytes{0x01, 0x00, 0x9F, 0x16}));
    EXPECT_EQ(frames[1], (LinkBytes{0x02, 0x02, 0x00, 0x00, 0x10, 0x70}));
    EXPECT_EQ(frames[2], SimLopAgent::frame(0x12, {0x00, 0x01, 0, 0, 0, 0x20, 0, 0, 0, 0}));
    EXPECT_EQ(frames[3], SimLopAgent::frame(0x13, {0x00, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                                   0x09, 0x0A, 0x0B, 0x0C}));
    // Two leading bytes as in the start and header frames, then the 16-byte digest from offset 2.
    LinkBytes finish(18, 0);
    finish[1] = 0x01;
    std::copy(digest, digest + 16, finish.begin() + 2);
    EXPECT_EQ(frames[4], SimLopAgent::frame(0x14, finish));
    EXPECT_TRUE(log.has(FWM_LOG_NOTICE, "Erasing flash... (may take up to 90 secs)"));
    // The header asked for more than the agent takes at once: 252, no block.
    EXPECT_TRUE(agent->blocks().empty());
    EXPECT_TRUE(log.has(FWM_LOG_DEBUG, "response status: 0xfc"));
}

// Responses as the agent might send them, each read by the command that asks.
TEST_F(FwmLopTest, ResponsesAreReadAsTheyCome) {
    struct Case {
        char const* name;
        LinkBytes script;  // raw answer to the version request
        int result;
        std::vector<std::string> errors;
    };
    // A wrong echo (0x41 for command 1) turns a status-1 success into 27 (0x1b) but lets a reason
    // status 13 through after its reason line; a right echo passes status 9 on unchanged.
    Case const cases[] = {
        {"echo mismatch on success",
         SimLopAgent::response(0x41, 1, {3, 7}),
         27,
         {"read_header_lop - response command (0x41) mismatch.",
          "lop_cmd_get_fw_version error response: 0x1b"}},
        {"echo mismatch on reason",
         SimLopAgent::response(0x41, 13, {5}),
         13,
         {"read_header_lop - response command (0x41) mismatch.",
          "read_header_lop - FPGA_REASON status received", "lop_cmd_get_fw_version error response: 0xd"}},
        {"status passed on",
         SimLopAgent::response(0x01, 9, {}),
         9,
         {"lop_cmd_get_fw_version error response: 0x9"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Only the next answer to command 1 is scripted; the cleared log keeps each case's error
        // list to itself.
        agent->script(1, c.script);
        Hal::Time::Duration const before = slept();
        EXPECT_EQ(lop_cmd_get_fw_version(nullptr, nullptr), c.result);
        EXPECT_EQ(log.plain(FWM_LOG_ERR), c.errors);
        // Every non-success costs the caller 200 ms before the data is read.
        EXPECT_EQ(slept() - before, std::chrono::milliseconds(200));
        EXPECT_TRUE(log.has(FWM_LOG_DEBUG, "get_bitstream_info: response code: - status=0x"));
    }
    // The stream stayed in step through all of them.
    uint8_t major = 0;
    EXPECT_EQ(lop_cmd_get_fw_version(&major, nullptr), 1);
    EXPECT_EQ(major, 1);
}

TEST_F(FwmLopTest, ReasonStatusKeepsOnlyTheReasonAndTheStreamInStep) {
    // Status 13 for command 2, with 27 data bytes carrying a slot mode at index 24 and reason 5 at
    // index 25.
    LinkBytes data(27, 0);
    data[24] = SimFpgaFlash::kActive;
    data[25] = 5;
    agent->answerStatus(2, 13, data);
    FWM_BITSTREAM_INFO_T info;
    // The 0xAB fill shows every byte, padding included, is rewritten: only reason 5 survives, and
    // the slot mode in the data is dropped.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(get_bitstream_info_lop(FWM_FPGA_QBRX, 2, &info), 13);
    // The load-status check names the reason of the failed load.
    FWM_BITSTREAM_INFO_T cleared;
    std::memset(&cleared, 0, sizeof cleared);
    cleared.reason = 5;
    EXPECT_EQ(std::memcmp(&info, &cleared, sizeof info), 0);
    EXPECT_EQ(log.plain(FWM_LOG_ERR),
              (std::vector<std::string>{"read_header_lop - FPGA_REASON status received",
                                        "get_bitstream_info_lop error response: 0xd"}));
    // The next request succeeds, so the 27 data bytes and their CRC were consumed.
    EXPECT_EQ(lop_cmd_get_fw_version(nullptr, nullptr), 1);
}

TEST_F(FwmLopTest, EmptyVersionTextNeedsNoSecondResponse) {
    flash.store(2, "", SimFpgaFlash::kInactive);
    FWM_BITSTREAM_INFO_T info;
    // A second read would wait for an answer that never comes.
    EXPECT_EQ(withClockStill([&] { return get_bitstream_info_lop(FWM_FPGA_QBRX, 2, &info); }), 1);
    // An empty text leaves length and version zero while the slot mode still comes through.
    EXPECT_EQ(info.version_len, 0);
    EXPECT_EQ(info.version, 0u);
    EXPECT_EQ(info.slot_mode, SimFpgaFlash::kInactive);
    EXPECT_TRUE(log.at(FWM_LOG_ERR).empty());
}

TEST_F(FwmLopTest, ZeroLengthResponseWithoutItsCrcNamesTheCommand) {
    // A header announcing no data, then silence: the CRC never arrives, the read waits out the
    // full reply time on the moving clock, and the command returns 0.
    agent->script(1, {0x01, 0x00, 0x01});
    EXPECT_EQ(whileClockRuns([] { return lop_cmd_get_fw_version(nullptr, nullptr); }), 0);
    auto errors = log.plain(FWM_LOG_ERR);
    ASSERT_EQ(errors.size(), 4u);
    // From the innermost read outward: the timeout, the two-byte CRC read that got nothing, the
    // header naming command 1, then the caller with status 0.
    EXPECT_EQ(errors[0], "read_lop - No reply within 120 s.");
    EXPECT_EQ(errors[1], "read_lop - Receive length mismatch (attempted: 2, actual: 0).");
    EXPECT_EQ(errors[2], "read_header_lop - command=0x1 (no data) reading crc16 failed");
    EXPECT_EQ(errors[3], "lop_cmd_get_fw_version error response: 0x0");
}

TEST_F(FwmLopTest, DataBeyondTheBufferStaysInTheStream) {
    LinkBytes const data = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    agent->script(1, SimLopAgent::response(1, 1, data));
    uint8_t request[4] = {0x01, 0x00};
    ASSERT_EQ(write_lop(request, sizeof request, 1), 1);
    uint8_t buf[4] = {};
    uint8_t len = 0;
    // The reported length is the full 10 while only 4 are copied; the 6 left over are logged, not
    // drained.
    EXPECT_EQ(read_response_lop(1, buf, &len, sizeof buf, "probe"), 1);
    EXPECT_EQ(len, 10);
    EXPECT_EQ(LinkBytes(buf, buf + 4), LinkBytes(data.begin(), data.begin() + 4));
    EXPECT_EQ(log.plain(FWM_LOG_ERR),
              (std::vector<std::string>{"read_lop - 6 bytes not read due to buffer size"}));
    // The "CRC" read took two of the data bytes; four and the CRC are left.
    uint8_t rest[6];
    // Six bytes remain, data bytes 6 to 9 and the CRC; only the data bytes are compared.
    ASSERT_EQ(read_lop(rest, sizeof rest, sizeof rest), 1);
    EXPECT_EQ(LinkBytes(rest, rest + 4), LinkBytes(data.begin() + 6, data.end()));
}

TEST_F(FwmLopTest, ClosedLinkFailsAtTheSend) {
    close_lop();
    log.clear();
    uint8_t const digest[16] = {};
    uint8_t const block[3] = {1, 2, 3};
    FWM_BITSTREAM_INFO_T info;
    struct Case {
        char const* name;
        int result;
        int got;
        int expected;
    };
    // The calls run in order while the array is initialised, so their error lines match the cases.
    // Queries return 0 and upload steps 16; each expected length is the frame tried, payload plus
    // four (10 start bytes give 14), while the block goes as its bare 3 bytes.
    Case const cases[] = {
        {"firmware version", 0, lop_cmd_get_fw_version(nullptr, nullptr), 4},
        {"bitstream information", 0, get_bitstream_info_lop(FWM_FPGA_QBRX, 1, &info), 6},
        {"start", 16, start_upload_lop(FWM_FPGA_QBRX, 1, 0x20, 100), 14},
        {"block header", 16, upload_bitstream_lop(FWM_FPGA_QBRX, 1, 3, 3, 0, 6), 18},
        {"block", 16, upload_bitstream_block_lop(block, sizeof block), 3},
        {"finish", 16, finish_upload_lop(FWM_FPGA_QBRX, 1, digest), 22},
    };
    auto errors = log.plain(FWM_LOG_ERR);
    ASSERT_EQ(errors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].got, cases[i].result);
        EXPECT_EQ(errors[i], "write_lop - length mismatch (expected: " + std::to_string(cases[i].expected) +
                                 ", actual: -1).");
    }
    EXPECT_TRUE(agent->frames().empty());

    // Closing a closed link only waits its second.
    Hal::Time::Duration const before = slept();
    close_lop();
    EXPECT_EQ(slept() - before, std::chrono::seconds(1));
}

TEST_F(FwmLopTest, OpeningReplacesTheConnectionAndNoAgentMeansNoLink) {
    // The agent counts two connections: the fixture's and the one that replaced it.
    EXPECT_EQ(init_lop(), 1);  // closes the fixture's connection first
    EXPECT_EQ(lop_cmd_get_fw_version(nullptr, nullptr), 1);
    EXPECT_EQ(agent->connections(), 2u);
    deinit_lop();
    EXPECT_EQ(Hal::Fwm::lopDescriptor(), -1);

    agent.reset();
    log.clear();
    // With no agent listening, init_lop fails after the connect error and keeps no descriptor.
    EXPECT_EQ(init_lop(), 0);
    EXPECT_EQ(log.plain(FWM_LOG_ERR),
              (std::vector<std::string>{"open_lop - Connect to 127.2.0.1 port 1042 failed",
                                        "init_lop - Unable to obtain client access to LOP"}));
    EXPECT_EQ(Hal::Fwm::lopDescriptor(), -1);
}

TEST_F(FwmLopTest, ReadsWaitLongerThanAnEraseButNotForEver) {
    // An 89 s erase fits inside the 120 s reply wait, so the start succeeds after it with no
    // error.
    agent->setEraseTime(std::chrono::seconds(89));
    Hal::Time::Duration const start = Hal::Time::now();
    EXPECT_EQ(whileClockRuns([] { return start_upload_lop(FWM_FPGA_QBRX, 1, 0x20, 100); }), 1);
    EXPECT_GE(Hal::Time::now() - start, std::chrono::seconds(89));
    EXPECT_TRUE(log.at(FWM_LOG_ERR).empty());

    agent->setSilent(true);
    Hal::Time::Duration const silent = Hal::Time::now();
    // The three-byte header read times out after the full wait: status 21 (0x15).
    EXPECT_EQ(whileClockRuns([] { return lop_cmd_get_fw_version(nullptr, nullptr); }), 21);
    EXPECT_GE(Hal::Time::now() - silent, std::chrono::seconds(FWM_LOP_REPLY_WAIT_S));
    EXPECT_EQ(log.plain(FWM_LOG_ERR),
              (std::vector<std::string>{"read_lop - No reply within 120 s.",
                                        "read_lop - Receive length mismatch (attempted: 3, actual: 0).",
                                        "lop_cmd_get_fw_version error response: 0x15"}));
}

// A query (the state report) asks an agent that let a reply run out of its
// wait nothing more, at no cost, until the link is opened again; outside a
// query (the updates) every request waits its time again.
TEST_F(FwmLopTest, AQueryAsksASilentAgentNothingMore) {
    agent->setSilent(true);
    {
        Hal::Fwm::Query const query;
        // Inside a query the first timeout marks the agent silent; with the clock stopped, the
        // next two requests return 0 at once without sending.
        EXPECT_EQ(whileClockRuns([] { return lop_cmd_get_fw_version(nullptr, nullptr); }), 21);
        EXPECT_EQ(lop_silent(), 1);
        log.clear();
        FWM_BITSTREAM_INFO_T info;
        EXPECT_EQ(withClockStill([&] { return get_bitstream_info_lop(FWM_FPGA_QBRX, 1, &info); }), 0);
        EXPECT_EQ(withClockStill([] { return lop_cmd_get_fw_version(nullptr, nullptr); }), 0);
        EXPECT_EQ(log.plain(FWM_LOG_DEBUG),
                  std::vector<std::string>(2, "write_lop - not sent: the agent did not answer before."));
    }
    // Only the query's first request reached the agent.
    ASSERT_TRUE(agent->waitFrames(1));
    EXPECT_EQ(agent->frames().size(), 1u);

    Hal::Time::Duration const update = Hal::Time::now();
    // Outside a query the same request is sent again and waits the full reply time.
    EXPECT_EQ(whileClockRuns([] { return lop_cmd_get_fw_version(nullptr, nullptr); }), 21);
    EXPECT_GE(Hal::Time::now() - update, std::chrono::seconds(FWM_LOP_REPLY_WAIT_S));
    EXPECT_TRUE(agent->waitFrames(2));

    agent->setSilent(false);
    // Reopening clears the silent mark, so a new query asks the agent again.
    ASSERT_EQ(open_lop(), 1);
    EXPECT_EQ(lop_silent(), 0);
    Hal::Fwm::Query const query;
    EXPECT_EQ(lop_cmd_get_fw_version(nullptr, nullptr), 1);
}

TEST_F(FwmLopTest, AgentClosingTheConnectionFailsTheCommand) {
    agent->closeOn(2);
    FWM_BITSTREAM_INFO_T info;
    // The agent drops the link instead of answering, so the header read gets nothing and the
    // command returns 21; reopening restores it.
    EXPECT_EQ(get_bitstream_info_lop(FWM_FPGA_QBRX, 1, &info), 21);
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "Receive length mismatch (attempted: 3, actual: 0)."));
    EXPECT_EQ(open_lop(), 1);
    EXPECT_EQ(lop_cmd_get_fw_version(nullptr, nullptr), 1);
}

TEST_F(FwmLopTest, WrongEchoAndBadSlotsAreAnswered) {
    agent->setWrongEcho(true);
    EXPECT_EQ(lop_cmd_get_fw_version(nullptr, nullptr), 27);
    agent->clearFaults();
    FWM_BITSTREAM_INFO_T info;
    EXPECT_EQ(get_bitstream_info_lop(FWM_FPGA_QBRX, 3, &info), 17);  // "Bad Slot"
    EXPECT_EQ(get_bitstream_info_lop(FWM_FPGA_QBRX, 0, &info), 17);
}

TEST_F(FwmLopTest, AnImageUploadedIsWhatTheSlotHoldsAndBoots) {
    // Slot 1 holds the active image; the upload goes to slot 2.
    flash.store(1, SimFpgaFlash::image("qbrx_virtex_v1.0.0.1_20240101"), SimFpgaFlash::kActive);
    std::string body;
    for (int i = 0; i < 3000; ++i) {
        body += static_cast<char>(i * 7);  // no runs: travels raw
    }
    body += std::string(5000, '\xFF');  // runs: travels encoded
    std::string const file = SimFpgaFlash::image("qbrx_virtex_v2.3.4.5_20240601", body);
    ASSERT_EQ(upload(file, 2), 1);
    // The slot holds exactly the file and stays inactive until a set-state command.
    EXPECT_TRUE(flash.file(2) == file);
    EXPECT_EQ(flash.mode(2), SimFpgaFlash::kInactive);
    auto blocks = agent->blocks();
    // The first block carries the 3000 varied bytes raw at the full 4096; the second, mostly 0xFF,
    // arrives encoded in under 100.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size(), 4096u);
    EXPECT_LT(blocks[1].size(), 100u);

    // Command 17 makes it the boot slot; a reboot runs it.
    uint8_t frame[7] = {0x11, 0x03, 0x00, 0x01, SimFpgaFlash::kActive};
    ASSERT_EQ(write_lop(frame, sizeof frame, 1), 1);
    uint8_t buf[16];
    uint8_t len = 0;
    EXPECT_EQ(read_response_lop(0x11, buf, &len, sizeof buf, "set_slot_state"), 1);
    // Slot 2 becoming the boot slot turns slot 1 inactive; after the reboot the running version is
    // the one parsed from v2.3.4.5.
    EXPECT_EQ(flash.bootSlot(), 2);
    EXPECT_EQ(flash.mode(1), SimFpgaFlash::kInactive);
    flash.reboot();
    EXPECT_EQ(flash.running(), 0x02030405u);
    FWM_BITSTREAM_INFO_T info;
    ASSERT_EQ(get_bitstream_info_lop(FWM_FPGA_QBRX, 2, &info), 1);
    EXPECT_EQ(info.version, 0x02030405u);
    EXPECT_EQ(info.slot_mode, SimFpgaFlash::kActive);

    // A failed load answers the slot's information with the reason.
    flash.failLoadOf(0x02030405u, 3);
    flash.reboot();
    EXPECT_EQ(get_bitstream_info_lop(FWM_FPGA_QBRX, 2, &info), 13);
    EXPECT_EQ(get_bitstream_info_lop(FWM_FPGA_QBRX, 1, &info), 1);
}

TEST_F(FwmLopTest, UploadFaultsOfTheAgent) {
    // Without runs, so that every block travels raw at its full size.
    std::string body;
    // More than 8192 bytes, so a 4096-byte upload needs at least three blocks and failing after
    // two stops it midway.
    for (int i = 0; i < 9000; ++i) {
        body += static_cast<char>(i * 7);
    }
    std::string const file = SimFpgaFlash::image("qbrx_virtex_v2.0.0.0_x", body);
    struct Case {
        char const* name;
        std::function<void(SimLopAgent&)> fault;
        uint32_t block;
        int result;
    };
    Case const cases[] = {
        {"block above the agent's size", [](SimLopAgent& a) { a.setBlockSize(1024); }, 4096, 252},
        {"block within it", [](SimLopAgent& a) { a.setBlockSize(1024); }, 1024, 1},
        {"failure after two blocks", [](SimLopAgent& a) { a.failAfterBlocks(2, 16); }, 4096, 16},
        {"finish refused", [](SimLopAgent& a) { a.refuseFinish(14); }, 4096, 14},
        {"start refused", [](SimLopAgent& a) { a.answerStatus(0x12, 14); }, 4096, 14},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        agent->clearFaults();
        c.fault(*agent);
        // Slot 2 is emptied before each case, so the slot checks see only this try: the file
        // exactly when the upload returned 1, empty otherwise.
        flash.store(2, "", SimFpgaFlash::kInactive);
        EXPECT_EQ(upload(file, 2, c.block), c.result);
        EXPECT_EQ(flash.file(2) == file, c.result == 1);
        EXPECT_EQ(flash.empty(2), c.result != 1);
        // The link is still in step for the next try.
        EXPECT_EQ(lop_cmd_get_fw_version(nullptr, nullptr), 1);
    }
}

TEST_F(FwmLopTest, AgentChecksWhatArrives) {
    // A four-byte body keeps the image to one raw block, so the header's two sizes are both the
    // file size and the sum covers every byte.
    std::string const file = SimFpgaFlash::image("qbrx_virtex_v2.0.0.0_x", "abcd");
    uint8_t const* raw = reinterpret_cast<uint8_t const*>(file.data());
    uint32_t const size = static_cast<uint32_t>(file.size());
    uint32_t sum = 0;
    for (char c : file) {
        sum += static_cast<uint8_t>(c);
    }
    uint8_t const wrongDigest[16] = {};
    struct Case {
        char const* name;
        uint32_t sum;
        uint32_t position;
        int block;
        int finish;
    };
    // A wrong sum refuses the block with 11, a wrong position with 20, and the finish then answers
    // 10; a good block with a wrong digest is refused at the finish with 11.
    Case const cases[] = {
        {"wrong sum", sum + 1, 0, 11, 10},
        {"wrong position", sum, 4, 20, 10},
        {"wrong digest", sum, 0, 1, 11},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(start_upload_lop(FWM_FPGA_QBRX, 2, 0x1A, size), 1);
        ASSERT_EQ(upload_bitstream_lop(FWM_FPGA_QBRX, 2, static_cast<uint16_t>(size),
                                       static_cast<uint16_t>(size), c.position, c.sum),
                  1);
        EXPECT_EQ(upload_bitstream_block_lop(raw, size), c.block);
        EXPECT_EQ(finish_upload_lop(FWM_FPGA_QBRX, 2, wrongDigest), c.finish);
        EXPECT_TRUE(flash.empty(2));
    }
    // Blocks without a started upload, or for the other slot.
    EXPECT_EQ(upload_bitstream_lop(FWM_FPGA_QBRX, 2, 1, 1, 0, 1), 2);
    ASSERT_EQ(start_upload_lop(FWM_FPGA_QBRX, 2, 0x1A, size), 1);
    EXPECT_EQ(upload_bitstream_lop(FWM_FPGA_QBRX, 1, 1, 1, 0, 1), 6);
}

}  // namespace
