// Image uploads into a flash slot on the simulated devices: the loader PIC on
// the parallel port, the lights-out agent (tries, shrinking blocks, encoding,
// digest) and the ARM FPGA loader (blocks, progress lines).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "FwmFpgaKit.h"

namespace {

using HalSim::SimFpgaFlash;
using UploadTexts = std::vector<std::string>;

uint32_t const kNewVersion = 0x01000002;
char const* const kImagePath = "/usr/firmware/qbrx/qbrx_virtex_v1.0.0.2.bit";

// The sent lengths of the agent's block headers, in order.
std::vector<unsigned> headerLengths(HalSim::SimLopAgent& agent) {
    // Frames starting with 0x13 are block headers. Bytes 4 and 5 hold the block length big-endian,
    // so 0x10, 0x00 gives 4096.
    std::vector<unsigned> out;
    for (auto const& f : agent.frames()) {
        if (f[0] == 0x13) {
            out.push_back(static_cast<unsigned>(f[4] << 8 | f[5]));
        }
    }
    return out;
}

// Counts frames whose first byte is cmd; used below to show the 0x12 start frame goes out once.
size_t framesOf(HalSim::SimLopAgent& agent, uint8_t cmd) {
    size_t n = 0;
    for (auto const& f : agent.frames()) {
        n += f[0] == cmd ? 1 : 0;
    }
    return n;
}

class FwmLopUploadTest : public HalTest::FwmLinkFixture {
protected:
    // Writes the image under the fixture root, opens the link and loads it into slot 2 over LOP.
    // It returns load_image's 1 on success or 0 on failure.
    int upload(std::string const& file, int slot = 2) {
        put(kImagePath, file);
        EXPECT_EQ(init_lop(), 1);
        return load_image(FWM_FPGA_QBRX, slot, kImagePath, FWM_TRANSPORT_LOP, kNewVersion);
    }
};

TEST_F(FwmLopUploadTest, BlocksTravelEncodedWhenShorterAndTheDigestCoversTheFile) {
    // The first block holds the header; the second is one value throughout.
    std::string const head = FwmTest::sizedImage("qbrx_virtex_v1.0.0.2", 4096);
    // Three 4096-byte blocks' worth: a header block, a block of 0xAA, and 1000 uneven bytes that
    // would not shrink if encoded.
    std::string const file = head + std::string(4096, '\xAA') + FwmTest::unevenBytes(1000);
    EXPECT_EQ(upload(file), 1);
    EXPECT_EQ(flash.file(2), file);
    EXPECT_EQ(flash.mode(2), SimFpgaFlash::kInactive);
    std::vector<std::vector<uint8_t>> const blocks = agent->blocks();
    ASSERT_EQ(blocks.size(), 3u);
    // The header block does not get shorter when encoded, so it travels plain at full size.
    EXPECT_EQ(blocks[0].size(), 4096u);
    // 16 pairs of (0xAA, 255) and one of (0xAA, 16).
    std::vector<uint8_t> runs;
    for (int i = 0; i < 16; ++i) {
        runs.insert(runs.end(), {0xAA, 255});
    }
    runs.insert(runs.end(), {0xAA, 16});
    EXPECT_EQ(blocks[1], runs);
    EXPECT_EQ(blocks[2].size(), 1000u);
    // The start names the header's length and the file's.
    auto const start = agent->frames()[0];
    EXPECT_EQ(start[0], 0x12);
    EXPECT_EQ(std::vector<uint8_t>(start.begin() + 4, start.begin() + 12),
              (std::vector<uint8_t>{0, 0, 0, 0x18, 0, 0, 0x23, 0xE8}));
    EXPECT_EQ(log.at(FWM_LOG_NOTICE),
              (UploadTexts{"Erasing flash... (may take up to 90 secs)", "Programming flash...", "45%", "90%"}));
    // After programming, the slot's version is read and compared with the version on disk; both
    // are 0x1000002 here.
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "read flash version = 0x1000002, read disk version =  0x1000002."));
}

TEST_F(FwmLopUploadTest, BlocksShrinkAtTheAgentsRequest) {
    // Blocks above 1024 bytes are refused; the try goes on with 1024-byte
    // blocks and the file still arrives once, in order.
    agent->setBlockSize(1024);
    std::string const file = FwmTest::sizedImage("qbrx_virtex_v1.0.0.2", 5000);
    EXPECT_EQ(upload(file), 1);
    EXPECT_EQ(flash.file(2), file);
    // Each refused header is retried 256 bytes smaller, from 4096 down to 1024, which is taken.
    // The 5000 bytes then go as four blocks of 1024 and one of 904. Refused headers carried no
    // data, so no byte arrives twice.
    EXPECT_EQ(headerLengths(*agent),
              (std::vector<unsigned>{4096, 3840, 3584, 3328, 3072, 2816, 2560, 2304, 2048, 1792, 1536, 1280, 1024,
                                     1024, 1024, 1024, 904}));
    // Shrinking happens within the same try: there is only one start frame.
    EXPECT_EQ(framesOf(*agent, 0x12), 1u);
    EXPECT_EQ(FwmTest::linesEqual(log, FWM_LOG_DEBUG,
                                  "program_flash_lop: retry/continue upload with reduced block size of 1024 bytes."),
              1u);
}

TEST_F(FwmLopUploadTest, AFailedTryStartsAgainAtMostThreeTimes) {
    std::string const file = FwmTest::sizedImage("qbrx_virtex_v1.0.0.2", 5000);
    struct Case {
        char const* name;
        std::function<void()> fault;
        std::vector<unsigned> headersPerTry;
        int status;
        std::string why;
    };
    // From 4096 down to 256 in steps of 256 gives 16 sizes, one whole try when every header is
    // refused.
    std::vector<unsigned> shrinking;
    for (unsigned size = 4096; size >= 256; size -= 256) {
        shrinking.push_back(size);
    }
    // First, status 252 (0xfc) refuses every header until no size is left. Second, a status of 16
    // (0x10) hits the 904-byte block after one block went through. Third, both blocks go out but
    // the finish is refused with 11 (0xb).
    Case const cases[] = {
        {"252 to every block", [&] { agent->answerStatus(0x13, 252); }, shrinking, 0xfc,
         "Aborting bitstream upload on too small block upload size=0."},
        {"fails mid-image", [&] { agent->failAfterBlocks(1, 16); }, {4096, 904}, 0x10,
         "Unable to upload bitstream block (status=0x10)"},
        {"finish refused", [&] { agent->refuseFinish(11); }, {4096, 904}, 0xb, "finish_upload_lop"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults, log and slot 2 are reset for each case, but frames and connections accumulate,
        // so both are snapshotted before the upload.
        agent->clearFaults();
        log.clear();
        flash.store(2, "", SimFpgaFlash::kInactive);
        c.fault();
        unsigned const connections = agent->connections();
        size_t const before = agent->frames().size();
        EXPECT_EQ(upload(file), 0);
        std::vector<unsigned> all;
        for (int t = 0; t < 3; ++t) {
            all.insert(all.end(), c.headersPerTry.begin(), c.headersPerTry.end());
        }
        std::vector<unsigned> const seen = headerLengths(*agent);
        // Only the last three tries' worth of headers is compared, since earlier cases left frames
        // behind.
        EXPECT_EQ(std::vector<unsigned>(seen.end() - static_cast<long>(all.size()), seen.end()), all);
        // All three tries share the one connection opened by upload's init_lop.
        EXPECT_EQ(agent->connections(), connections + 1);
        size_t starts = 0;
        auto const frames = agent->frames();
        for (size_t i = before; i < frames.size(); ++i) {
            starts += frames[i][0] == 0x12 ? 1 : 0;
        }
        // Each try starts again with its own 0x12 frame, exactly three in all.
        EXPECT_EQ(starts, 3u);
        char line[64];
        std::snprintf(line, sizeof line, "program flash lop No.3 try failed with status 0x%x.", c.status);
        EXPECT_TRUE(log.has(FWM_LOG_ERR, line));
        EXPECT_TRUE(log.has(FWM_LOG_ERR, "program flash lop failed after 3 tries."));
        EXPECT_TRUE(log.has(FWM_LOG_ERR, c.why));
        // Never a slot version read after the last failure: it could not
        // tell anything the tries did not.
        EXPECT_NE(frames.back()[0], 0x02);
        // A failed upload leaves slot 2 empty.
        EXPECT_TRUE(flash.empty(2));
        // Closes the link so the next case's init_lop opens a new connection.
        close_lop();
    }
}

TEST_F(FwmLopUploadTest, TheSlotMustThenHoldTheExpectedVersion) {
    // Stored whole, but it is another version than the check expected.
    std::string const file = FwmTest::sizedImage("qbrx_virtex_v1.0.0.3", 300);
    // The whole file is stored, yet the result is 0: the slot reads 0x1000003, not kNewVersion.
    EXPECT_EQ(upload(file), 0);
    EXPECT_EQ(flash.file(2), file);
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "read flash version = 0x1000003, read disk version =  0x1000002."));
    // Kind or slot 0, and transports nobody knows, do nothing.
    size_t const frames = agent->frames().size();
    EXPECT_EQ(load_image(0, 2, kImagePath, FWM_TRANSPORT_LOP, kNewVersion), 0);
    EXPECT_EQ(load_image(FWM_FPGA_QBRX, 0, kImagePath, FWM_TRANSPORT_LOP, kNewVersion), 0);
    EXPECT_EQ(load_image(FWM_FPGA_QBRX, 2, kImagePath, 3, kNewVersion), 0);
    // None of the three rejected calls sent a frame.
    EXPECT_EQ(agent->frames().size(), frames);
}

// A file that is no image, on each transport: nothing reaches the device.
class FwmBadImageTest : public HalTest::FwmPortFixture {};

TEST_F(FwmBadImageTest, AFileWithoutItsHeaderIsRefusedEverywhere) {
    put(kImagePath, "bitstream without a header");
    ASSERT_EQ(init_transport(FWM_TRANSPORT_PP, PIC_LOCALE_MEZZ, -1), 1);
    size_t const commands = mezzPic->commands().size();
    // The header check fails before any command reaches the mezzanine PIC.
    EXPECT_EQ(load_image(FWM_FPGA_QBRX, 2, kImagePath, FWM_TRANSPORT_PP, kNewVersion), 0);
    EXPECT_EQ(mezzPic->commands().size(), commands);
    EXPECT_EQ(log.plain(FWM_LOG_ERR), UploadTexts{"get_image_offset - Invalid bitstream file."});
    deinit_transport(FWM_TRANSPORT_PP);
    // The link is not needed to tell.
    log.clear();
    EXPECT_EQ(load_image(FWM_FPGA_QBRX, 2, kImagePath, FWM_TRANSPORT_LOP, kNewVersion), 0);
    EXPECT_EQ(log.plain(FWM_LOG_ERR), UploadTexts{"get_image_offset - Invalid bitstream file."});
    // The LOP load fails before the link is opened, so the descriptor stays -1.
    EXPECT_EQ(Hal::Fwm::lopDescriptor(), -1);

    // The loader is never asked: no line needs to be open.
    log.clear();
    // load_image_spi returns its own status, 34 for an unknown header and 32 for a missing file.
    // Through load_image the same failure gives 0. Each of the two calls logs one line.
    EXPECT_EQ(load_image_spi(FWM_FPGA_QBRX, 2, kImagePath), 34);
    EXPECT_EQ(load_image(FWM_FPGA_QBRX, 2, kImagePath, FWM_TRANSPORT_SERIAL, kNewVersion), 0);
    EXPECT_EQ(log.at(FWM_LOG_ERR), (UploadTexts{"Error. Could not identify bitstream header.",
                                                "Error. Could not identify bitstream header."}));
    log.clear();
    EXPECT_EQ(load_image_spi(FWM_FPGA_QBRX, 2, "/usr/firmware/qbrx/missing.bit"), 32);
    EXPECT_EQ(log.at(FWM_LOG_ERR), UploadTexts{"Could not open file /usr/firmware/qbrx/missing.bit."});

    // The header readers on their own.
    struct Case {
        char const* name;
        std::string file;
        std::string error;
    };
    // "#1" ends before a read completes, so the error text carries "Success". "zz" is not a
    // length. The third claims more header than the file holds.
    Case const cases[] = {
        {"short", "#1", "get_image_offset - File read failed: Success."},
        {"no length", "#zz qbrx_v1.0.0.2", "get_image_offset - Invalid comment length format: zz."},
        {"header past the end", "#40 qbrx_v1.0.0.2", "get_image_offset - File read failed: Success."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        put(kImagePath, c.file);
        int const fd = ::open(root.file(kImagePath).c_str(), O_RDONLY);
        uint32_t offset = 99;
        // Only the return value is checked; offset is preset to 99 and not looked at.
        EXPECT_EQ(get_image_offset(fd, &offset), 0);
        EXPECT_EQ(log.plain(FWM_LOG_ERR), UploadTexts{c.error});
        ::close(fd);
    }
    put(kImagePath, "");
    int const fd = ::open(root.file(kImagePath).c_str(), O_RDONLY);
    uint32_t length = 99;
    // An empty file has no length to take, so the result is 0.
    EXPECT_EQ(get_image_length(fd, &length), 0);
    ::close(fd);
}

// An image longer than the 32-bit length every transport announces (sparse:
// only its header is written) is refused before anything is sent, rather
// than announced, summed and written as its first bytes.
TEST_F(FwmBadImageTest, AnImageLongerThanA32BitLengthIsRefusedEverywhere) {
    put(kImagePath, FwmTest::sizedImage("qbrx_virtex_v1.0.0.2", 4096));
    // 0x100000064 = 4294967396 = 2^32 + 100 bytes. The file is sparse past the 4096 written bytes.
    ASSERT_EQ(::truncate(root.file(kImagePath).c_str(), off_t{0x100000064}), 0);
    ASSERT_EQ(init_transport(FWM_TRANSPORT_PP, PIC_LOCALE_MEZZ, -1), 1);
    size_t const commands = mezzPic->commands().size();
    std::string const tooLong =
        "get_image_length - Image of 4294967396 bytes is longer than a 32-bit length can announce.";
    EXPECT_EQ(load_image(FWM_FPGA_QBRX, 2, kImagePath, FWM_TRANSPORT_PP, kNewVersion), 0);
    // The too-long image is refused before any command is sent.
    EXPECT_EQ(mezzPic->commands().size(), commands);
    EXPECT_EQ(log.plain(FWM_LOG_ERR), UploadTexts{tooLong});
    deinit_transport(FWM_TRANSPORT_PP);
    log.clear();
    EXPECT_EQ(load_image(FWM_FPGA_QBRX, 2, kImagePath, FWM_TRANSPORT_LOP, kNewVersion), 0);
    EXPECT_EQ(log.plain(FWM_LOG_ERR), UploadTexts{tooLong});
    log.clear();
    // Over SPI the same check returns status 21 and logs the image's path with its length.
    EXPECT_EQ(load_image_spi(FWM_FPGA_QBRX, 2, kImagePath), 21);
    EXPECT_EQ(
        log.at(FWM_LOG_ERR),
        UploadTexts{"Image /usr/firmware/qbrx/qbrx_virtex_v1.0.0.2.bit of 4294967396 bytes is longer than a "
                    "32-bit length can announce."});

    // The largest length that fits is still taken.
    ASSERT_EQ(::truncate(root.file(kImagePath).c_str(), off_t{0xFFFFFFFF}), 0);
    int const fd = ::open(root.file(kImagePath).c_str(), O_RDONLY);
    uint32_t length = 0;
    EXPECT_EQ(get_image_length(fd, &length), 1);
    EXPECT_EQ(length, 0xFFFFFFFFu);
    ::close(fd);
}

class FwmPortUploadTest : public FwmTest::FwmFpgaPortFixture {};

TEST_F(FwmPortUploadTest, TheWholeFileAfterTheErase) {
    std::string const file = FwmTest::sizedImage("qbrx_virtex_v1.0.0.2", 80000);
    put(kImagePath, file);
    // Makes the simulated PIC take 20 seconds to erase.
    mezzPic->setEraseTime(std::chrono::seconds(20));
    ASSERT_EQ(init_transport(FWM_TRANSPORT_PP, PIC_LOCALE_MEZZ, -1), 1);
    EXPECT_EQ(load_image(FWM_FPGA_QBRX, 2, kImagePath, FWM_TRANSPORT_PP, kNewVersion), 1);
    EXPECT_EQ(mezzQbrx.file(2), file);
    std::vector<uint8_t> const image = mezzPic->lastImage();
    EXPECT_EQ(std::string(image.begin(), image.end()), file);
    uint32_t sum = 0;
    for (char ch : file) {
        sum += static_cast<uint8_t>(ch);
    }
    // Program flash: FPGA 1, slot 2, the header's length, the file's and its
    // byte sum, big-endian.
    std::vector<uint8_t> const cmd = mezzPic->commands()[0];
    // Bytes: 3 and 18, FPGA 1, slot 2, then 0x18 (24) as the header length. Next comes 0x00013880
    // = 80000 as the file length, then the byte sum, which wraps at 32 bits.
    std::vector<uint8_t> const want = {3,
                                       18,
                                       1,
                                       2,
                                       0,
                                       0,
                                       0,
                                       0x18,
                                       0,
                                       1,
                                       0x38,
                                       0x80,
                                       static_cast<uint8_t>(sum >> 24),
                                       static_cast<uint8_t>(sum >> 16),
                                       static_cast<uint8_t>(sum >> 8),
                                       static_cast<uint8_t>(sum)};
    EXPECT_EQ(std::vector<uint8_t>(cmd.begin(), cmd.begin() + 16), want);
    EXPECT_EQ(log.at(FWM_LOG_NOTICE),
              (UploadTexts{"Erasing flash... (may take up to 30 secs)", "Programming flash..."}));
    // 32768-byte pieces: 40 %, 81 %, then the rest.
    EXPECT_EQ(FwmTest::linesEqual(log, FWM_LOG_INFO, "40%"), 1u);
    EXPECT_EQ(FwmTest::linesEqual(log, FWM_LOG_INFO, "100%"), 1u);
    EXPECT_EQ(FwmTest::linesEqual(log, FWM_LOG_INFO, "81%"), 0u);

    // An image shorter than 100 bytes counts its progress in bytes.
    log.clear();
    std::string const tiny = FwmTest::sizedImage("qbrx_virtex_v1.0.0.2", 40);
    put(kImagePath, tiny);
    EXPECT_EQ(load_image(FWM_FPGA_QBRX, 1, kImagePath, FWM_TRANSPORT_PP, kNewVersion), 1);
    EXPECT_EQ(mezzQbrx.file(1), tiny);
    EXPECT_EQ(FwmTest::linesEqual(log, FWM_LOG_INFO, "40%"), 1u);

    // A refused erase ends it before any byte of the image.
    log.clear();
    // 3 is the first byte of the program-flash command above. Ignoring it makes the erase fail, so
    // no image byte is sent.
    mezzPic->ignoreCommand(3);
    EXPECT_EQ(load_image(FWM_FPGA_QBRX, 2, kImagePath, FWM_TRANSPORT_PP, kNewVersion), 0);
    EXPECT_TRUE(log.has(FWM_LOG_ERR, "Unable to erase flash."));
}

class FwmArmUploadTest : public HalTest::FwmFixture {
protected:
    // The ARM loader runs on a pseudo-terminal; without one the whole fixture is skipped rather
    // than failed.
    void SetUp() override {
        if (!arm.start()) {
            GTEST_SKIP() << "no pty on this machine";
        }
        ASSERT_EQ(init_transport(FWM_TRANSPORT_SERIAL, PIC_LOCALE_MAIN, 0), 1);
    }
    int upload(std::string const& file) {
        put(kImagePath, file);
        // Passes 0 as the expected version.
        return load_image(FWM_FPGA_QBRX, 2, kImagePath, FWM_TRANSPORT_SERIAL, 0);
    }

    Hal::Time::ScopedFakeSource clock;
    HalTest::FwmArmRig arm;
};

TEST_F(FwmArmUploadTest, BlocksOfTheFileWithProgressAndDigest) {
    // 49 header blocks plus one block of 0x11 make 204800 = 50 × 4096 bytes.
    std::string const file =
        FwmTest::sizedImage("qbrx_virtex_loader_v1.0.0.2_20240101\r\n", 4096 * 49) + std::string(4096, '\x11');
    EXPECT_EQ(upload(file), 1);
    EXPECT_EQ(arm.flash.file(2), file);
    std::vector<std::vector<uint8_t>> const blocks = arm.loader.blocks();
    ASSERT_EQ(blocks.size(), 50u);
    // The last block, all 0x11, travels as 17 (value, count) pairs: 34 bytes.
    EXPECT_EQ(blocks.back().size(), 34u);
    // Progress at even percentages only, each once, up to the end.
    std::vector<std::string> progress;
    for (std::string const& t : log.at(FWM_LOG_NOTICE)) {
        if (t.rfind("QBRX updater:", 0) == 0) {
            // "QBRX updater: " is 14 characters, followed by the percentage right-aligned in
            // three.
            progress.push_back(t.substr(14, 3));
        }
    }
    // 50 blocks, each 2 %, give one line per block.
    ASSERT_EQ(progress.size(), 50u);
    EXPECT_EQ(progress.front(), "  2");
    EXPECT_EQ(progress[24], " 50");
    EXPECT_EQ(progress.back(), "100");
    // An alert line announces the erase, followed by an empty alert line.
    EXPECT_EQ(log.at(FWM_LOG_ALERT), (UploadTexts{"QBRX updater: Erasing slot ... ", ""}));
    UploadTexts const info = log.at(FWM_LOG_INFO);
    for (char const* line :
         {"Bitstream File:\t\t\t/usr/firmware/qbrx/qbrx_virtex_v1.0.0.2.bit", "Bitstream Offset:\t\t42 bytes",
          "Bitstream Length:\t\t204800 bytes", "Bitstream FPGA type:\t\tqbrx", "Bitstream FPGA device:\t\tvirtex",
          "Bitstream Type:\t\t\tloader", "Bitstream Version:\t\tv1.0.0.2", "Bitstream Date:\t\t\t20240101"}) {
        EXPECT_NE(std::find(info.begin(), info.end(), line), info.end()) << line;
    }
    // Only the line's start is checked; the load time itself varies.
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "QBRX slot 2 load time "));
    EXPECT_TRUE(log.has(FWM_LOG_NOTICE, "Bitstream upload for QBRX slot 2 successful"));
}

TEST_F(FwmArmUploadTest, AFileOfExactlyOneBlockSendsOneBlock) {
    // Exactly 4096 bytes fill one block, and no empty block follows.
    std::string const file = FwmTest::sizedImage("qbrx_v1.0.0.2", 4096);
    EXPECT_EQ(upload(file), 1);
    EXPECT_EQ(arm.loader.blocks().size(), 1u);
    EXPECT_EQ(arm.flash.file(2), file);

    // A refused erase is the result, and nothing is sent after it.
    log.clear();
    // The loader answers command 18 with status 14, and load_image_spi returns that status as it
    // is.
    arm.loader.answerStatus(18, 14);
    EXPECT_EQ(load_image_spi(FWM_FPGA_QBRX, 2, kImagePath), 14);
    EXPECT_EQ(log.at(FWM_LOG_ERR), UploadTexts{"Erasing slot command failed with result 14."});
    EXPECT_EQ(arm.loader.blocks().size(), 1u);
}

// An image past 2 GiB (sparse: only its header is written) is taken at its
// whole length; the refused erase ends it before any block.
TEST_F(FwmArmUploadTest, AnImagePast2GiBKeepsItsLength) {
    put(kImagePath, FwmTest::sizedImage("qbrx_v1.0.0.2", 4096));
    // 0x90000000 = 2415919104, above 2^31, is still logged at its full unsigned length.
    ASSERT_EQ(::truncate(root.file(kImagePath).c_str(), off_t{0x90000000}), 0);
    arm.loader.answerStatus(18, 14);
    EXPECT_EQ(load_image_spi(FWM_FPGA_QBRX, 2, kImagePath), 14);
    EXPECT_TRUE(log.has(FWM_LOG_INFO, "Bitstream Length:\t\t2415919104 bytes"));
    EXPECT_TRUE(
        log.has(FWM_LOG_INFO, "Start bitstream upload for QBRX slot 2 with length of 2415919104 bytes."));
    EXPECT_TRUE(arm.loader.blocks().empty());
}

// Past 4 GiB the length no longer fits the loader's field: nothing at all
// reaches the loader, and the update fails.
TEST_F(FwmArmUploadTest, AnImagePast4GiBReachesNothing) {
    put(kImagePath, FwmTest::sizedImage("qbrx_v1.0.0.2", 4096));
    ASSERT_EQ(::truncate(root.file(kImagePath).c_str(), off_t{0x100000064}), 0);
    size_t const bytes = arm.loader.rawIn().size();
    EXPECT_EQ(load_image(FWM_FPGA_QBRX, 2, kImagePath, FWM_TRANSPORT_SERIAL, 0), 0);
    // Not a single byte reached the loader, not even an erase command.
    EXPECT_EQ(arm.loader.rawIn().size(), bytes);
    EXPECT_TRUE(arm.loader.blocks().empty());
}

TEST(FwmUploadProgressTest, EvenPercentagesWithTheTimeLeft) {
    Hal::Time::ScopedFakeSource clock;
    HalTest::FwmLog log;
    // A call at 0 prints nothing; it only marks the start time for the estimate.
    print_upload_progress(0, 1000);
    clock.advance(std::chrono::minutes(90));
    // Here 90 minutes passed for half the bytes, so the remaining half is estimated at another
    // 1:30:00.
    print_upload_progress(500, 1000);  // 50 %: as long again
    print_upload_progress(510, 1000);  // 51 %: odd
    print_upload_progress(515, 1000);  // 51 %
    // Elapsed 5400 s for 520 of 1000 bytes: 480 / 520 × 5400 ≈ 4984.6 s, printed as 1:23:04.
    print_upload_progress(520, 1000);  // 52 %
    clock.advance(std::chrono::seconds(30));
    print_upload_progress(1000, 1000);
    EXPECT_EQ(log.at(FWM_LOG_NOTICE),
              (UploadTexts{"QBRX updater:  50% complete, ETA  1:30:00 (DO NOT INTERRUPT)",
                           "QBRX updater:  52% complete, ETA  1:23:04 (DO NOT INTERRUPT)",
                           "QBRX updater: 100% complete, ETA  0:00:00 (DO NOT INTERRUPT)"}));
    // A new upload starts from 0 again.
    log.clear();
    // A new call at 0 resets the start time, so 2 % with no time passed estimates 0:00:00.
    print_upload_progress(0, 100);
    print_upload_progress(2, 100);
    EXPECT_EQ(log.at(FWM_LOG_NOTICE), UploadTexts{"QBRX updater:   2% complete, ETA  0:00:00 (DO NOT INTERRUPT)"});
}

}  // namespace
