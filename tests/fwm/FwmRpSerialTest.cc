/*
 * Runs the LOP's serial firmware download, uart_program_rp, against a simulated peer on a
 * pseudo-terminal. Each test writes a hex image under the firmware directory and may set how the
 * peer answers. It then checks the lines the peer received (an empty line and "download" come
 * before the image), the notice and error logs, and the fake clock's sleeps. It also checks that
 * the line's termios settings are back afterwards. The fixture skips when no pty can be made and
 * records the settings first for expectLineRestored.
 */
#include <gtest/gtest.h>

#include <termios.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "FwmLopKit.h"
#include "fwm/fwm_rp_internal.h"

namespace {

using FwmTest::lopImage;
using HalSim::SimLopSerialPeer;
namespace RpSerial = Hal::Fwm::Rp;

// The image path every download reads; tests put content there before calling.
char const kSerialImage[] = FWM_FIRMWARE_DIR "/lop-1.10.hex";

class FwmRpSerialTest : public FwmTest::FwmLopFixture {
protected:
    void SetUp() override {
        FwmLopFixture::SetUp();
        if (!serial.start()) {
            GTEST_SKIP() << "no pty on this machine";
        }
        // before is taken once here, so every download in a test must leave the line as it found
        // it.
        ASSERT_TRUE(serial.attrs(before));
    }

    // The settings the download found are back.
    void expectLineRestored() {
        termios after{};
        ASSERT_TRUE(serial.attrs(after));
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    }

    // The peer is tied to the fixture's processor model, so a completed download updates that
    // processor's firmware and restart count.
    SimLopSerialPeer serial{&rps};
    termios before{};
};

TEST_F(FwmRpSerialTest, EveryLineMustBeAnsweredOk) {
    struct Case {
        SimLopSerialPeer::Reply reply;
        // from is the first line, counted from 1, that gets the chosen reply; earlier lines are
        // answered OK.
        unsigned int from;
        bool ok;
        std::string why;
        // linesSent counts image lines only; the two preamble lines are added in the size check.
        std::size_t linesSent;
    };
    const Case cases[] = {
        {SimLopSerialPeer::Reply::Ok, 1, true, "", 4},
        {SimLopSerialPeer::Reply::OkLineFeed, 1, false, "unexpected response: [OK\n]", 1},
        {SimLopSerialPeer::Reply::Garbage, 3, false,
         std::string("unexpected response: [") + SimLopSerialPeer::kGarbage + "]", 3},
    };
    // lopImage(3) yields four lines, as the all-OK case sends.
    put(kSerialImage, lopImage(3));
    rps.addProcessor(0xFF, 0x0109, 0x0105);
    // The image carries 0x010A while the processor runs 0x0109, so a completed download shows up
    // as the new firmware.
    rps.setImageVersion(0xFF, 0x010A);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.why);
        log.clear();
        serial.setReply(c.reply, c.from);
        std::size_t const seen = serial.received().size();
        auto slept = clock.fake().slept();
        EXPECT_EQ(RpSerial::uart_program_rp(kSerialImage), c.ok);
        auto got = serial.received();
        ASSERT_EQ(got.size() - seen, 2 + c.linesSent);
        EXPECT_EQ(got[seen], "");
        EXPECT_EQ(got[seen + 1], "download");
        // Both notices appear even when a line fails, so the completion notice does not mean
        // success.
        EXPECT_EQ(log.at(FWM_LOG_NOTICE),
                  (std::vector<std::string>{"Downloading firmware. Programming may take up to 2 minutes",
                                            "Download Complete, Waiting for LOP to Restart"}));
        if (c.ok) {
            EXPECT_TRUE(log.at(FWM_LOG_ERR).empty());
        } else {
            EXPECT_EQ(log.at(FWM_LOG_ERR), std::vector<std::string>{"Serial port I/O error: " + c.why});
        }
        // Two half-second pauses, then the LOP's restart.
        EXPECT_EQ(clock.fake().slept() - slept, std::chrono::seconds(6));
        expectLineRestored();
    }
    // Only the all-OK case finishes the image, so after three runs there is one restart and the
    // new version.
    EXPECT_EQ(rps.firmware(0xFF), 0x010A);
    EXPECT_EQ(rps.restarts(0xFF), 1u);
}

TEST_F(FwmRpSerialTest, LineSetForTheBootLoaderWhileDownloading) {
    put(kSerialImage, lopImage(1));
    ASSERT_TRUE(RpSerial::uart_program_rp(kSerialImage));
    // downloadAttrs holds the settings the peer saw while the image was sent, even though the call
    // has since restored them.
    termios const during = serial.downloadAttrs();
    EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B115200));
    EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(during.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(during.c_cflag & CLOCAL, 0u);
    // Canonical input only, with no echo or signals, so replies arrive as whole lines.
    EXPECT_EQ(during.c_lflag, static_cast<tcflag_t>(ICANON));
    EXPECT_EQ(during.c_iflag, static_cast<tcflag_t>(IGNPAR));
    EXPECT_EQ(during.c_oflag, 0u);
    EXPECT_EQ(during.c_cc[VEOF], 4);
    expectLineRestored();
}

TEST_F(FwmRpSerialTest, SilentBootLoaderTimesOutAfterTwoSeconds) {
    put(kSerialImage, lopImage(1));
    serial.setReply(SimLopSerialPeer::Reply::Silent);
    // The download runs on its own thread because a silent peer blocks it on the fake clock;
    // advanceClockUntil moves the clock until the call returns.
    auto done = std::async(std::launch::async, [] { return RpSerial::uart_program_rp(kSerialImage); });
    auto moved = HalTest::advanceClockUntil(
        clock, [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_FALSE(done.get());
    // At least two seconds pass before select gives up, and the line is still restored.
    EXPECT_GE(moved, std::chrono::seconds(2));
    EXPECT_EQ(log.at(FWM_LOG_ERR), std::vector<std::string>{"Serial port I/O error: select timed out"});
    expectLineRestored();
}

TEST_F(FwmRpSerialTest, EmptyImageSucceedsAfterThePreamble) {
    put(kSerialImage, "");
    // An empty image sends no lines, yet the call succeeds and still sleeps the full 6 seconds.
    EXPECT_TRUE(RpSerial::uart_program_rp(kSerialImage));
    EXPECT_TRUE(log.at(FWM_LOG_ERR).empty());
    EXPECT_EQ(clock.fake().slept(), std::chrono::seconds(6));
    // The closing flush may take the preamble back before the peer read it:
    // the pauses take no time here. Whatever came is no image line.
    for (std::string const& line : serial.received()) {
        EXPECT_TRUE(line.empty() || line == "download") << line;
    }
    expectLineRestored();
}

TEST_F(FwmRpSerialTest, MissingImageOrLine) {
    // A missing image fails before the line is opened, so the peer receives nothing.
    EXPECT_FALSE(RpSerial::uart_program_rp(FWM_FIRMWARE_DIR "/none.hex"));
    auto errors = log.at(FWM_LOG_ERR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("uart_program_rp:", 0), 0u);
    EXPECT_NE(errors[0].find(" - Unable to open hex32file /usr/firmware/none.hex"), std::string::npos);
    EXPECT_TRUE(serial.received().empty());

    put(kSerialImage, lopImage(1));
    // With the peer stopped, opening the device throws, and the logged error carries only the
    // exception's generic text.
    serial.stop();
    log.clear();
    EXPECT_FALSE(RpSerial::uart_program_rp(kSerialImage));
    EXPECT_EQ(log.at(FWM_LOG_ERR), std::vector<std::string>{"Serial device open error: std::exception"});

    // A plain file where the line should be.
    put("/dev/ttyS0", "");
    log.clear();
    // Opening a plain file works but reading its terminal settings fails, which is reported as an
    // unknown error naming tcgetattr.
    EXPECT_FALSE(RpSerial::uart_program_rp(kSerialImage));
    errors = log.at(FWM_LOG_ERR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Unknown error: tcgetattr", 0), 0u) << errors[0];
}

}  // namespace
