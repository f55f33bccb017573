// SFP module EEPROMs behind the switch card's two multiplexers.
#include <gtest/gtest.h>

#include <cerrno>

#include "SccpBoardFixture.h"
#include "TestFiles.h"
#include "Thrown.h"
#include "core/SvcErr.h"
#include "dev/i2c/I2cErr.h"
#include "svc/sfp/SccpSfpInfo.h"

namespace {

using HalTest::thrownText;
using SccpTest::Bytes;
using SccpTest::Ops;

class SfpInfo : public SccpTest::SccpBoard {
protected:
    // One reader serves every request in a test, so a channel left selected by one request would
    // show in the next.
    Hal::SccpSfpInfo info;
};

// The checks in their order, before the bus is touched, with `out` emptied.
TEST_F(SfpInfo, BadRequestsAreRefusedBeforeTheBus) {
    struct {
        uint32_t port;
        uint32_t length;
        char const* text;
    } const cases[] = {
        {0, 0, "SFP info request error: port=0"},
        {0, 10, "SFP info request error: port=0"},
        {1, 0, "SFP info request error: length=0"},
        {1, 65, "SFP info request error: length exceeds max"},
        {17, 100, "SFP info request error: length exceeds max"},
        {17, 10, "SFP info request error: port exceeds max"},
    };
    // Length 65 fails while 64 passes in the wrap test, and port 17 with length 100 reports the
    // length, so the length bound is checked before the port's upper bound.
    for (auto const& c : cases) {
        Bytes out = {1, 2, 3};
        EXPECT_EQ(c.text, thrownText<Hal::BadParmSvcErr>([&] { info.sfpInfo(out, c.port, 0, c.length); }))
            << c.port << "/" << c.length;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_TRUE(bus().trace().empty());
}

// Ports 1 to 8 sit on 0x70 and 9 to 16 on 0x71, at channel bit (port - 1) % 8: port 8 selects 0x80
// on 0x70, port 9 selects 0x01 on 0x71.
TEST_F(SfpInfo, EachPortHasItsChannelAndEveryChannelIsLetGo) {
    struct {
        unsigned port;
        char const* select;
        char const* deselect;
    } const cases[] = {
        {1, "70<01", "70<00"}, {8, "70<80", "70<00"}, {9, "71<01", "71<00"}, {16, "71<80", "71<00"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.port);
        plug(c.port);
        bus().clearTrace();
        Bytes out;
        info.sfpInfo(out, c.port, 0x14, 2);
        EXPECT_EQ(moduleBytes(c.port, 0x14, 2), out);
        EXPECT_EQ((Ops{c.select, "50:r14", "50:r15", c.deselect}), ops());
        EXPECT_EQ(0, mux70.control());
        EXPECT_EQ(0, mux71.control());
    }
}

TEST_F(SfpInfo, RegistersWrapAtTheEndOfThePageAndSixtyFourBytesAreAllowed) {
    plug(3);
    Bytes out;
    // Offset 250 with length 10 reads registers 250 to 255 and then wraps to 0 to 3 on the same
    // page; offset 0x105 reads from 5.
    info.sfpInfo(out, 3, 250, 10);
    EXPECT_EQ(moduleBytes(3, 250, 10), out);
    Ops want = {"70<04"};
    for (unsigned r : {250, 251, 252, 253, 254, 255, 0, 1, 2, 3}) {
        char b[16];
        std::snprintf(b, sizeof b, "50:r%02x", r);
        want.push_back(b);
    }
    want.push_back("70<00");
    EXPECT_EQ(want, ops());

    info.sfpInfo(out, 3, 0x100 + 5, 64);
    EXPECT_EQ(moduleBytes(3, 5, 64), out);
}

TEST_F(SfpInfo, EmptyPortReadsAllOnes) {
    plug(2);  // another port's module is not seen
    Bytes out;
    info.sfpInfo(out, 5, 0, 20);
    EXPECT_EQ(Bytes(20, 0xFF), out);
    // Twenty-two transfers: the select, one read for each of the 20 bytes, and the deselect.
    EXPECT_EQ(22u, ops().size());
    EXPECT_EQ(0, mux70.control());
    // Bytes a module does not give read as 0xFF too, without a retry.
    Hal::Hw::SimI2cRegisters& m = plug(5);
    // The module's third read fails once; port 5's bytes start at 0x50, so the result keeps 0x50,
    // 0x51 and 0x53 around a 0xFF.
    bus().failTransfers(kModule, 1, 2);
    bus().clearTrace();
    info.sfpInfo(out, 5, 0, 4);
    EXPECT_EQ((Bytes{0x50, 0x51, 0xFF, 0x53}), out);
    EXPECT_EQ(6u, ops().size());
    EXPECT_EQ(std::chrono::nanoseconds(0), slept());
    (void)m;
}

// A failure after the channel was selected still lets it go, so that the
// next request on the other multiplexer does not find two modules at 0x50.
TEST_F(SfpInfo, FailureAfterSelectionDeselectsAndReachesTheCaller) {
    plug(1);
    plug(9);
    bus().failSelect(kModule, EIO);
    Bytes out = {7};
    EXPECT_THROW(info.sfpInfo(out, 1, 0, 4), Hal::I2cFileIoErr);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ((Ops{"70<01", "70<00"}), ops());
    EXPECT_EQ(0, mux70.control());

    // With reads working again, port 9 behind the other multiplexer returns its own bytes, which
    // would clash with port 1's module if 0x70's channel were still open.
    bus().failSelect(kModule, 0);
    bus().clearTrace();
    info.sfpInfo(out, 9, 0, 1);
    EXPECT_EQ(moduleBytes(9, 0, 1), out);
}

TEST_F(SfpInfo, MultiplexerThatDoesNotAnswerFailsAfterItsRetries) {
    plug(1);
    mux70.setNak(true);
    Bytes out;
    EXPECT_THROW(info.sfpInfo(out, 1, 0, 4), Hal::I2cFileIoErr);
    // Five select attempts each fail with a NAK, one second apart, and no deselect follows them.
    EXPECT_EQ(Ops(5, "70<01!"), ops());
    EXPECT_EQ(std::chrono::seconds(4), slept());
    mux70.setNak(false);
}

TEST_F(SfpInfo, MissingBusFailsTheRequest) {
    HalTest::FixtureRoot elsewhere;  // no "/dev/i2c/0" there
    plug(1);
    Bytes out;
    // With the bus device missing, the request fails as I2cFileIoErr, the same type as a failed
    // transfer.
    EXPECT_THROW(info.sfpInfo(out, 1, 0, 4), Hal::I2cFileIoErr);
}

}  // namespace
