// The serial line and the ARM FPGA loader's frames and commands, on a real
// pty served by the simulated loader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "FwmSimKit.h"
#include "OpenFds.h"
#include "fwm/fwm_serial_internal.h"

namespace {

using HalSim::SimArmLoader;
using HalSim::SimFpgaFlash;
using SerialBytes = std::vector<uint8_t>;
using LoaderFault = SimArmLoader::Fault;

// Each test opens a real pty served by the simulated ARM loader. init_serial, the spi_cmd_ calls,
// read_serial, write_serial and close_serial share one descriptor, and serialDescriptor() reads 0
// while the line is closed.
class FwmSerialTest : public HalTest::FwmFixture {
protected:
    void SetUp() override {
        if (!arm.start()) {
            GTEST_SKIP() << "no pty on this machine";
        }
    }

    // Command tests open at 19200 first; init_serial returns 1 on success.
    void open() { ASSERT_EQ(init_serial(arm.loader.path().c_str(), 19200), 1); }

    // The line's settings as a second opener sees them.
    termios lineAttrs() {
        termios t{};
        // O_NONBLOCK keeps the open from waiting; terminal settings belong to the device, so this
        // second descriptor sees what init_serial set.
        int const fd = ::open(root.file(arm.loader.path()).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::tcgetattr(fd, &t), 0);
        ::close(fd);
        return t;
    }
    void setLineAttrs(termios const& t) {
        int const fd = ::open(root.file(arm.loader.path()).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
        ::close(fd);
    }

    // Total fake-clock sleep, read before and after a step to measure its pauses.
    Hal::Time::Duration slept() { return clock.fake().slept(); }

    // The fake clock makes sleeps and read timeouts measurable without real waiting.
    Hal::Time::ScopedFakeSource clock;
    HalTest::FwmArmRig arm;
};

TEST_F(FwmSerialTest, OpenMakesTheLineRawAndCloseRestoresIt) {
    // A cooked line with everything the loader's line must not have, and
    // settings that stay as they are.
    termios cooked = lineAttrs();
    // Sets every input flag the loader's line must drop, plus IUTF8, which open keeps.
    cooked.c_iflag = ICRNL | IXON | IXOFF | INLCR | ISTRIP | BRKINT | IMAXBEL | IUTF8;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cflag = CS7 | PARENB | PARODD | HUPCL | CSTOPB | CREAD;
    cooked.c_lflag = ISIG | ICANON | ECHO | ECHOE | IEXTEN;
    // VMIN and VTIME get values that open must leave untouched.
    cooked.c_cc[VMIN] = 5;
    cooked.c_cc[VTIME] = 3;
    ::cfsetispeed(&cooked, B9600);
    ::cfsetospeed(&cooked, B9600);
    setLineAttrs(cooked);
    termios const before = lineAttrs();

    open();
    termios const raw = lineAttrs();
    // Of the cooked input flags only IUTF8 survives, and IGNPAR is added.
    EXPECT_EQ(raw.c_iflag, static_cast<tcflag_t>(IGNPAR | IUTF8));
    EXPECT_EQ(raw.c_oflag & 0xFFFF, 0u);
    // Seven bits with odd parity become eight without parity, and HUPCL and hardware flow control
    // are off. CSTOPB from the cooked line stays, and CREAD and CLOCAL are set.
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | PARODD | HUPCL | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(raw.c_cflag & (CREAD | CLOCAL | CSTOPB), static_cast<tcflag_t>(CREAD | CLOCAL | CSTOPB));
    // Of the local flags checked, only NOFLSH is on after open.
    EXPECT_EQ(raw.c_lflag & (ISIG | ICANON | ECHO | ECHOE | FLUSHO | IEXTEN | NOFLSH),
              static_cast<tcflag_t>(NOFLSH));
    EXPECT_EQ(raw.c_cc[VMIN], 5);
    EXPECT_EQ(raw.c_cc[VTIME], 3);
    EXPECT_EQ(::cfgetospeed(&raw), static_cast<speed_t>(B19200));
    EXPECT_EQ(::cfgetispeed(&raw), static_cast<speed_t>(B19200));

    // Closing restores every compared flag and the output speed found before open, and logs
    // nothing.
    close_serial();
    EXPECT_EQ(Hal::Fwm::serialDescriptor(), 0);
    termios const after = lineAttrs();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    EXPECT_TRUE(log.all().empty());
}

TEST_F(FwmSerialTest, AnOpenThatFailsLeavesNothingOpen) {
    // The simulated hardware backend makes tcgetattr or tcsetattr fail with a chosen errno, while
    // the real pty is used otherwise.
    Hal::Hw::ScopedSimBackend hw;
    struct Case {
        char const* name;
        std::string path;
        int baud;
        int tcGetErr;
        int tcSetErr;
        FWM_LOG_T level;
        std::string line;
    };
    std::string const path = arm.loader.path();
    Case const cases[] = {
        {"speed", path, 300, 0, 0, FWM_LOG_ERR, "Invalid baud rate: 300."},
        {"no node", "/dev/ttyACM7", 19200, 0, 0, FWM_LOG_INFO,
         "Open device /dev/ttyACM7 failed err=No such file or directory."},
        {"settings unreadable", path, 19200, EIO, 0, FWM_LOG_ERR, "tcgetattr failed."},
        {"settings refused", path, 19200, 0, EIO, FWM_LOG_ERR, "tcsetattr failed."},
    };
    // Each failure must return 0, leave the descriptor at 0 and close anything it opened, so the
    // open-descriptor count is unchanged. It logs one line at the listed level: a missing node is
    // only INFO, the rest ERR.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // An errno of zero leaves that call working, so only the case's named step fails.
        hw.sim().failTcGet(c.tcGetErr);
        hw.sim().failTcSet(c.tcSetErr);
        int const fds = openFds();
        EXPECT_EQ(init_serial(c.path.c_str(), c.baud), 0);
        EXPECT_EQ(Hal::Fwm::serialDescriptor(), 0);
        EXPECT_EQ(openFds(), fds);
        EXPECT_EQ(log.at(c.level), std::vector<std::string>{c.line});
        // Nothing to close and nothing to restore.
        close_serial();
    }
}

TEST_F(FwmSerialTest, CommandsReachTheFlashBehindTheirDevice) {
    // A second flash, the TRQ, is attached as loader device 1, next to arm.flash.
    SimFpgaFlash trq(SimFpgaFlash::kTrq);
    arm.loader.attach(1, trq);
    arm.loader.setVersions(0x0102, 0x0305);
    std::string const image = SimFpgaFlash::image("qbrx_virtex_v1.2.3.4_a");
    // Only slot 2 holds an image, marked inactive; slot 1 stays empty.
    arm.flash.store(2, image, SimFpgaFlash::kInactive);
    open();

    uint8_t major = 0;
    uint8_t minor = 0;
    ASSERT_EQ(spi_cmd_get_fw_version(&major, &minor), 1);
    EXPECT_EQ(major << 8 | minor, 0x0102);
    ASSERT_EQ(spi_cmd_get_bootloader_version(&major, &minor), 1);
    EXPECT_EQ(major << 8 | minor, 0x0305);

    uint32_t words[2] = {0, 0};
    uint8_t block[16];
    uint8_t mode = 0;
    // byte25 starts at 0xEE so the check shows the call writes it.
    uint8_t byte25 = 0xEE;
    char text[FWM_SPI_TEXT_MAX];
    ASSERT_EQ(spi_cmd_get_bitstream_info(FWM_FPGA_QBRX, 2, &words[0], &words[1], block, &mode, &byte25, text),
              1);
    // words[0] receives the stored image's size.
    EXPECT_EQ(words[0], image.size());
    EXPECT_EQ(mode, SimFpgaFlash::kInactive);
    EXPECT_EQ(byte25, 0);
    EXPECT_EQ(std::string(text), arm.flash.versionText(2));
    // Outputs that are not wanted may be null; an empty slot gives empty text.
    ASSERT_EQ(spi_cmd_get_bitstream_info(FWM_FPGA_QBRX, 1, nullptr, nullptr, nullptr, &mode, nullptr, text),
              1);
    EXPECT_EQ(std::string(text), "");

    // The QBRXE designs are the loader's first device too; the TRQ its second.
    EXPECT_EQ(spi_cmd_set_bitstream_state(FWM_FPGA_QBRXE2, 2, FWM_SLOT_ACTIVE), 1);
    EXPECT_EQ(arm.flash.mode(2), SimFpgaFlash::kActive);
    EXPECT_EQ(spi_cmd_set_bitstream_state(FWM_FPGA_TRQ, 2, FWM_SLOT_ACTIVE), 1);
    EXPECT_EQ(trq.mode(2), SimFpgaFlash::kActive);
    EXPECT_EQ(spi_cmd_verify_bitstream(FWM_FPGA_QBRXE, 2), 1);
    EXPECT_EQ(spi_cmd_verify_bitstream(FWM_FPGA_QBRX, 1), 7);

    // The test waits until eight frames have reached the loader before reading them.
    ASSERT_TRUE(arm.loader.waitFrames(8));
    std::vector<SerialBytes> const sent = arm.loader.frames();
    EXPECT_EQ(sent[0], SerialBytes({1, 0, 0x9F, 0x16}));
    // Slots travel one lower, so slot 2 goes as 1. The TRQ's device byte is 1 where the QBRX
    // designs send 0.
    EXPECT_EQ(sent[2], SimArmLoader::frame(2, {0, 1}));
    EXPECT_EQ(sent[4], SimArmLoader::frame(17, {0, 1, 3}));
    EXPECT_EQ(sent[5], SimArmLoader::frame(17, {1, 1, 3}));
    EXPECT_EQ(sent[6], SimArmLoader::frame(5, {0, 1}));
    EXPECT_EQ(arm.loader.passedOver(), 0u);
}

TEST_F(FwmSerialTest, AnUploadTravelsInFramesAndRawBlocks) {
    open();
    std::string const file = SimFpgaFlash::image("qbrx_virtex_v2.0.0.1_b", std::string(300, 'x'));
    SerialBytes const bytes(file.begin(), file.end());
    // Starting an upload announces the file's size and puts the slot into loading mode.
    ASSERT_EQ(spi_cmd_start_bitstream_upload(FWM_FPGA_QBRX, 1, 0x1A, static_cast<uint32_t>(bytes.size())), 1);
    EXPECT_EQ(arm.flash.mode(1), SimFpgaFlash::kLoading);
    // The first block raw, the rest as (value, count) pairs.
    SerialBytes const head(bytes.begin(), bytes.begin() + 30);
    // Everything after the 30-byte head is 'x', packed as a run of 255 and a run of what remains.
    SerialBytes const runs = {'x', 255, 'x', static_cast<uint8_t>(bytes.size() - 30 - 255)};
    // Each data call passes the block, its length, the unpacked length it stands for and its
    // offset in the file: 30 raw bytes at 0, then 4 packed bytes standing for the rest at 30.
    ASSERT_EQ(spi_cmd_upload_bitstream_data(FWM_FPGA_QBRX, 1, head.data(), 30, 30, 0), 1);
    ASSERT_EQ(spi_cmd_upload_bitstream_data(FWM_FPGA_QBRX, 1, runs.data(), 4,
                                            static_cast<uint32_t>(bytes.size() - 30), 30),
              1);
    // A block sent at the wrong place is refused.
    EXPECT_EQ(spi_cmd_upload_bitstream_data(FWM_FPGA_QBRX, 1, head.data(), 30, 30, 0), 20);

    unsigned char digest[16];
    unsigned int n = 0;
    // The upload ends with the MD5 of the whole unpacked file, not of the packed blocks.
    ASSERT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr), 1);
    ASSERT_EQ(spi_cmd_finish_bitstream_upload(FWM_FPGA_QBRX, 1, digest), 1);
    EXPECT_EQ(arm.flash.file(1), file);
    EXPECT_EQ(arm.flash.version(1), 0x02000001u);

    ASSERT_TRUE(arm.loader.waitFrames(5));
    std::vector<SerialBytes> const sent = arm.loader.frames();
    EXPECT_EQ(sent[0], SimArmLoader::frame(18, {0, 0, 0, 0, 0, 0x1A, 0, 0, 0x01, 0x46}));
    // The data frame ends with the sum of the packed block's bytes, sent as its low 16 bits.
    uint32_t const runSum = 'x' + 255 + 'x' + runs[3];
    EXPECT_EQ(sent[2],
              SimArmLoader::frame(19, {0, 0, 0, 4, 0x01, 0x28, 0, 0, 0, 30, 0, 0,
                                       static_cast<uint8_t>(runSum >> 8), static_cast<uint8_t>(runSum)}));
    // The refused third block is still read off the line before the loader answers with status 20.
    EXPECT_EQ(arm.loader.blocks(), (std::vector<SerialBytes>{head, runs, head}));
}

TEST_F(FwmSerialTest, ABlockTooLongForItsFrameIsNotSent) {
    open();
    SerialBytes const block(65536, 0x5A);
    // A block length of 65536 is refused, and so is an unpacked length of 65536 behind a 2-byte
    // block.
    EXPECT_EQ(spi_cmd_upload_bitstream_data(FWM_FPGA_QBRX, 1, block.data(), 65536, 65536, 0),
              FWM_SPI_TOO_LONG);
    EXPECT_EQ(spi_cmd_upload_bitstream_data(FWM_FPGA_QBRX, 1, block.data(), 2, 65536, 0), FWM_SPI_TOO_LONG);
    // The next command is the first thing on the line.
    ASSERT_EQ(spi_cmd_get_fw_version(nullptr, nullptr), 1);
    ASSERT_TRUE(arm.loader.waitFrames(1));
    // The line holds only the version frame, which shows that neither refused block wrote
    // anything.
    EXPECT_EQ(arm.loader.rawIn(), SimArmLoader::frame(1, {}));
}

TEST_F(FwmSerialTest, RepliesThatFailTheirChecks) {
    struct Case {
        char const* name;
        LoaderFault fault;
        // bytes is how many reply bytes a Short fault lets through; it is also passed to
        // whileSerialTimesOut.
        size_t bytes;
        uint8_t status;
        int result;
        bool flushed;
        bool timesOut;
    };
    Case const cases[] = {
        {"another command's", LoaderFault::OtherCommand, 0, 0, FWM_SPI_OTHER_CMD, true, false},
        {"bad CRC", LoaderFault::BadCrc, 0, 0, FWM_SPI_BAD_CRC, true, false},
        {"data length 28", LoaderFault::OverLong, 0, 0, FWM_SPI_BAD_REPLY, true, false},
        {"1 byte", LoaderFault::Short, 1, 0, FWM_SPI_BAD_REPLY, true, true},
        {"3 bytes", LoaderFault::Short, 3, 0, FWM_SPI_BAD_REPLY, true, true},
        {"4 bytes", LoaderFault::Short, 4, 0, FWM_SPI_BAD_REPLY, true, true},
        // More than a header but short of the data it announces: what the
        // loader never sent is not checked as if it had.
        {"6 of 9 bytes", LoaderFault::Short, 6, 0, FWM_SPI_BAD_REPLY, true, true},
        {"nothing", LoaderFault::Silent, 0, 0, FWM_SPI_NO_REPLY, false, true},
        {"the loader's own status", LoaderFault::None, 0, 9, 9, true, false},
    };
    open();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        arm.loader.clearFaults();
        // A status case answers normally but with that status, which the call returns as is.
        if (c.status != 0) {
            arm.loader.answerStatus(1, c.status);
        } else {
            arm.loader.setFault(1, c.fault, 1, c.bytes);
        }
        uint8_t major = 0xEE;
        uint8_t minor = 0xEE;
        size_t const handled = arm.loader.frames().size();
        Hal::Time::Duration const before = slept();
        auto const query = [&] { return spi_cmd_get_fw_version(&major, &minor); };
        // Faults that leave the host waiting for more bytes run under whileSerialTimesOut, which
        // moves the fake clock while the read waits.
        int const r = c.timesOut ? HalTest::whileSerialTimesOut(clock, query, c.bytes) : query();
        EXPECT_EQ(r, c.result);
        // A failed reply never touches the outputs, which stay at 0xEE.
        EXPECT_EQ(major, 0xEE);
        EXPECT_EQ(minor, 0xEE);
        // A pause of 100 ms; the flush adds its own 500 ms.
        EXPECT_EQ(slept() - before, std::chrono::milliseconds(c.flushed ? 600 : 100));

        // The line is quiet again for the next command, once the loader has
        // dealt with this one (a silent loader may take it after the host
        // gave up).
        ASSERT_TRUE(arm.loader.waitFrames(handled + 1));
        arm.loader.clearFaults();
        EXPECT_EQ(spi_cmd_get_fw_version(&major, &minor), 1);
        EXPECT_EQ(major << 8 | minor, 0x0102);
    }
    // None of these reply failures is logged; they show only in the returned code.
    EXPECT_TRUE(log.all().empty());
}

TEST_F(FwmSerialTest, AVersionTextCutShortIsABadReply) {
    arm.flash.store(1, SimFpgaFlash::image("qbrx_virtex_v1.2.3.4"), SimFpgaFlash::kActive);
    open();
    // The fault hits one bitstream-info answer, cutting its version text to 5 bytes.
    arm.loader.setFault(2, LoaderFault::ShortText, 1, 5);
    char text[FWM_SPI_TEXT_MAX];
    unsigned long const firstAnswer = 5 + 27;
    EXPECT_EQ(HalTest::whileSerialTimesOut(
                  clock,
                  [&] {
                      return spi_cmd_get_bitstream_info(FWM_FPGA_QBRX, 1, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, text);
                  },
                  firstAnswer + 5),
              FWM_SPI_BAD_REPLY);
    EXPECT_EQ(get_flash_ver_spi(FWM_FPGA_QBRX, 1), 0x01020304u);
}

TEST_F(FwmSerialTest, AReadWaitsItsBudgetOnTheClock) {
    open();
    Hal::Time::Duration waited{0};
    int got = -1;
    EXPECT_EQ(HalTest::whileSerialTimesOut(
                  clock,
                  [&] {
                      Hal::Time::Duration const from = Hal::Time::now();
                      uint8_t buf[4];
                      // With nothing to read, the call returns 0 and sets got to 0, but only after
                      // the fake clock has passed the whole 1500 ms.
                      int const n = read_serial(buf, 4, &got, 1500);
                      waited = Hal::Time::now() - from;
                      return n;
                  },
                  0),
              0);
    EXPECT_EQ(got, 0);
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    // Without polls one read is made; without a line, none.
    uint8_t buf[4];
    // A zero budget makes one read without waiting; after close_serial the read returns 0 without
    // touching the line.
    EXPECT_EQ(read_serial(buf, 4, &got, 0), 0);
    close_serial();
    EXPECT_EQ(read_serial(buf, 4, &got, 1000), 0);
}

TEST_F(FwmSerialTest, TheIdentityMustMatchWithItsEnd) {
    struct Case {
        std::string identity;
        int result;
    };
    // The whole identity is compared: either name passes, and one letter more or less fails.
    Case const cases[] = {
        {"ARM-FPGA-LOADER", 1},
        {"UFL-FPGA-LOADER", 1},
        {"ARM-FPGA-LOADERX", 0},
        {"ARM-FPGA-LOADE", 0},
    };
    open();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.identity);
        log.clear();
        arm.loader.setIdentity(c.identity);
        EXPECT_EQ(spi_identify_FPGALoader(), c.result);
        std::vector<std::string> const expected =
            c.result == 1 ? std::vector<std::string>{}
                          : std::vector<std::string>{"ARM FPGA-Loader not found on this serial port.",
                                                     "Device has identified itself as \"" + c.identity +
                                                         "\", but expected \"ARM-FPGA-LOADER\" or "
                                                         "\"UFL-FPGA-LOADER\"."};
        EXPECT_EQ(log.at(FWM_LOG_ERR), expected);
    }

    // One failed exchange is tried again; two fail the identification.
    arm.loader.setIdentity("ARM-FPGA-LOADER");
    arm.loader.setFault(0, LoaderFault::BadCrc, 1);
    log.clear();
    EXPECT_EQ(spi_identify_FPGALoader(), 1);
    arm.loader.setFault(0, LoaderFault::Silent);
    // A silent loader fails both tries, and only the final error, code 30, is logged.
    EXPECT_EQ(HalTest::whileSerialTimesOut(clock, [] { return spi_identify_FPGALoader(); }), 0);
    EXPECT_EQ(log.at(FWM_LOG_ERR), std::vector<std::string>{"spi_cmd_identify returns error 30."});
}

TEST_F(FwmSerialTest, ALineClosedUnderItsUserEndsReadsAndWrites) {
    open();
    // The loader stops reading, so a megabyte fills the pty and write_serial must wait for room.
    arm.loader.holdReading(true);
    SerialBytes const lots(1 << 20, 0);
    auto const writeLots = [&] { write_serial(lots.data(), static_cast<int>(lots.size())); };
    // A device that takes nothing for long is given up.
    auto stalled = std::async(std::launch::async, writeLots);
    // Moving the fake clock up to ten seconds lets the stalled write run out its wait and log one
    // error.
    HalTest::advanceClockUntil(
        clock, [&] { return stalled.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::seconds(10));
    EXPECT_EQ(log.at(FWM_LOG_ERR), std::vector<std::string>{"write_serial() error: 11."});

    log.clear();
    // With the clock still, this write blocks until hangUp closes the far side, then logs error 5
    // three times.
    auto writing = std::async(std::launch::async, writeLots);
    // The line fills up: the write waits for room.
    EXPECT_EQ(writing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    arm.loader.hangUp();
    ASSERT_EQ(writing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(log.at(FWM_LOG_ERR), std::vector<std::string>(3, "write_serial() error: 5."));

    // The reader finds nothing; it does not wait for the clock.
    uint8_t major = 0;
    EXPECT_EQ(spi_cmd_get_fw_version(&major, nullptr), FWM_SPI_NO_REPLY);
    // close_serial still resets the descriptor to 0 after a hang-up.
    close_serial();
    EXPECT_EQ(Hal::Fwm::serialDescriptor(), 0);
}

}  // namespace
